-- string.format of 100,000 numbers, one a call, each with two decimals; the
-- total length and the last text are printed.
local format = string.format
local t, total = "", 0
for i = 1, 100000 do
  t = format("%8.2f", i * 0.37)
  total = total + #t
end
print(total .. "," .. t)
