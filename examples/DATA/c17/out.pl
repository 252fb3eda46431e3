UCLA pl 1.0
# placed by corvane-place
# half-perimeter wirelength 97.5

10	1	0 : N
11	7	0 : N
16	6	5 : N
19	7	10 : N
22	1	10 : N
23	1	5 : N
1	4	-2 : N
2	11	4 : N
3	4	15 : N
6	11	0 : N
7	11	8 : N
PO22	0	15 : N
PO23	-2	4 : N
