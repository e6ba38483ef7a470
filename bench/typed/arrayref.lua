-- Arrays passed by reference: a function that changes every element of a
-- small table and one that sums it, both called on every pass; 10,000
-- passes, 6 times.
local function stir(v, n, k)
  for i = 1, n do
    v[i] = (v[i] * 3 + k + i) % 1000
  end
end
local function total(v, n)
  local t = 0
  for i = 1, n do
    t = t + v[i]
  end
  return t
end
local a = {}
for i = 1, 10 do a[i] = 0 end
local s = 0
for q = 1, 6 do
  for r = 1, 10000 do
    stir(a, 10, (r + q) % 7)
    s = (s + total(a, 10)) % 10007
  end
end
print(s)
