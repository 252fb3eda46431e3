UCLA pl 1.0
# hand-placed
# the pads sit on the flip-flop centre

Q	1	0 : N
A	2	1 : N
POQ	2	1 : N
