-- The same work with Lua's own functions: math.modf, math.abs, a multiply and
-- add, tonumber; 100,000 passes.
local digits = {"12", "345", "6789", "-10"}
local modf, abs, tonumber = math.modf, math.abs, tonumber
local total, q = 0.0, 0
for i = 1, 100000 do
  local w, f = modf(i / 8)
  total = total + f + w + abs(4 - i) + (i * 0.5 + f)
  q = q + tonumber(digits[i % 4 + 1])
end
print(string.format("%.0f", total) .. " " .. q)
