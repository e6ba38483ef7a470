-- A 2-D Double array: fill 200 x 200 elements, then sum them by rows and by
-- columns 10 times, each weighted; the whole part of the sum is printed.
local g = {}
for i = 1, 200 do
  local row = {}
  for j = 1, 200 do row[j] = i * 0.5 + j * 0.25 end
  g[i] = row
end
local s = 0.0
for r = 1, 10 do
  for i = 1, 200 do
    for j = 1, 200 do
      s = s + g[i][j] * 0.001 + g[j][i] * 0.002
    end
  end
end
print(math.floor(s))
