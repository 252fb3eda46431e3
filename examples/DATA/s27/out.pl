UCLA pl 1.0
# placed by corvane-place
# half-perimeter wirelength 301.5

G17	2	20 : N
G5	4	15 : N
G6	18	15 : N
G7	5	0 : N
n12	15	15 : N
n17	17	20 : N
n22	2	0 : N
new_n15_	0	15 : N
new_n16_	21	10 : N
new_n17_1_	17	5 : N
new_n18_	6	10 : N
new_n19_	16	0 : N
new_n20_	2	5 : N
new_n21_	1	10 : N
new_n23_	26	5 : N
new_n24_	2	15 : N
new_n25_	25	10 : N
new_n26_	11	10 : N
new_n27_	26	0 : N
new_n28_	19	0 : N
new_n29_	22	0 : N
new_n30_	22	5 : N
new_n31_	16	10 : N
G0	24	-2 : N
G1	16	-2 : N
G2	8	-2 : N
G3	8	25 : N
POG17	4	25 : N
