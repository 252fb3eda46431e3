// accum8: an 8-bit accumulator with a 3-bit sample counter, written for Corvane's
// walk-through of bringing your own design (README, "Your own design").
//
// On every rising clock edge, unless rst is high (synchronous reset to zero):
// when en is high, sum <= sum + din and count <= count + 1. carry is the carry out
// of the last addition, full is high when the counter has wrapped to 0 after 8
// samples, and version is the constant 2'b10. The adder is a chain of full-adder
// instances, so the design has a hierarchy (flattened by the flow) and buses (bit-
// blasted, keeping names such as sum[3]).
module full_adder (input a, input b, input ci, output s, output co);
  assign s = a ^ b ^ ci;
  assign co = (a & b) | (ci & (a ^ b));
endmodule

module accum8 (
  input clk,
  input rst,
  input en,
  input [7:0] din,
  output reg [7:0] sum,
  output reg [2:0] count,
  output reg carry,
  output full,
  output [1:0] version
);
  wire [7:0] next;
  wire [8:0] c;
  assign c[0] = 1'b0;
  genvar i;
  generate
    for (i = 0; i < 8; i = i + 1) begin : stage
      full_adder fa (.a(sum[i]), .b(din[i]), .ci(c[i]), .s(next[i]), .co(c[i + 1]));
    end
  endgenerate

  always @(posedge clk) begin
    if (rst) begin
      sum <= 8'd0;
      count <= 3'd0;
      carry <= 1'b0;
    end else if (en) begin
      sum <= next;
      count <= count + 3'd1;
      carry <= c[8];
    end
  end

  assign full = (count == 3'd0) & carry;
  assign version = 2'b10;
endmodule
