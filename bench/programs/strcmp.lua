-- String comparisons: words taken in turn from a list are compared with ==,
-- <, > and ~= in an if/elseif chain and matched by a second chain with a list,
-- a single text and a range; 200,000 passes.
local names = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"}
local s = 0
for i = 1, 200000 do
  local w = names[(i * 5) % 8 + 1]
  if w == "gamma" then
    s = s + 1
  elseif w < "delta" then
    s = s + 2
  elseif w > "theta" then
    s = s + 3
  elseif w ~= "eta" then
    s = s + 4
  end
  if w == "alpha" or w == "beta" then
    s = s + 5
  elseif w == "epsilon" then
    s = s - 1
  elseif w >= "eta" and w <= "gamma" then
    s = s + 7
  else
    s = s + 11
  end
end
print(s)
