UCLA pl 1.0
# placed by corvane-place
# half-perimeter wirelength 222

A0	21	10 : N
A1	19	0 : N
B0	19	15 : N
B1	23	0 : N
C0	23	15 : N
C1	15	5 : N
CO	21	5 : N
D0	2	10 : N
D1	2	5 : N
K	15	10 : N
NT0	9	10 : N
NT1	9	5 : N
Q0	1	15 : N
Q1	1	0 : N
T0	14	15 : N
T1	14	0 : N
EN	27	0 : N
RST	16	20 : N
POCO	27	8 : N
POQ0	12	20 : N
POQ1	4	-2 : N
