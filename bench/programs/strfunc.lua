-- A string function: two texts passed by value, a text given back, called on
-- every pass; the lengths of the results are summed and one result is
-- counted; 150,000 passes.
local function pair(a, b) return a .. "-" .. b end
local names = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"}
local total, hits = 0, 0
for i = 1, 150000 do
  local t = pair(names[i % 8 + 1], names[(i * 3) % 8 + 1])
  total = total + #t
  if t == "gamma-eta" then hits = hits + 1 end
end
print(total .. "," .. hits)
