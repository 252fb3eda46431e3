UCLA pl 1.0
# placed by corvane-place
# half-perimeter wirelength 204.5

A0	15	10 : N
A1	15	5 : N
B0	17	15 : N
B1	17	0 : N
C0	22	15 : N
C1	22	0 : N
CO	22	5 : N
D0	9	15 : N
D1	9	5 : N
K	22	10 : N
NT0	11	10 : N
NT1	11	0 : N
Q0	0	10 : N
Q1	0	0 : N
T0	14	15 : N
T1	14	0 : N
EN	27	0 : N
RST	16	20 : N
POCO	27	8 : N
POQ0	12	20 : N
POQ1	4	-2 : N
