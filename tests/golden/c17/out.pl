UCLA pl 1.0
# c17 placed by hand on the 11 x 15 die of its scl file


10 0 0 : N
11 3 0 : N
19 6 0 : N
16 0 5 : N
22 4 5 : N
23 0 10 : N
1 4 -2 : N
2 11 4 : N
3 4 15 : N
6 11 0 : N
7 11 8 : N
PO22 0 15 : N
PO23 -2 4 : N