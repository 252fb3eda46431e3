UCLA pl 1.0
# placed by corvane-place
# half-perimeter wirelength 284

G17	0	20 : N
G5	7	20 : N
G6	18	15 : N
G7	0	0 : N
n12	22	20 : N
n17	14	15 : N
n22	11	0 : N
new_n15_	4	20 : N
new_n16_	26	10 : N
new_n17_1_	25	5 : N
new_n18_	2	10 : N
new_n19_	15	0 : N
new_n20_	6	5 : N
new_n21_	2	15 : N
new_n23_	21	5 : N
new_n24_	8	15 : N
new_n25_	20	10 : N
new_n26_	8	10 : N
new_n27_	26	0 : N
new_n28_	19	0 : N
new_n29_	22	0 : N
new_n30_	15	5 : N
new_n31_	14	10 : N
G0	24	-2 : N
G1	16	-2 : N
G2	8	-2 : N
G3	8	25 : N
POG17	4	25 : N
