-- A libc-backed length in a loop: string.len of one of eight texts on every
-- pass; 200,000 passes.
local names = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"}
local len = string.len
local total = 0
for i = 1, 200000 do
  total = total + len(names[i % 8 + 1])
end
print(total)
