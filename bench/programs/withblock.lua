-- Record members in a With block: the work of the members program through a
-- local alias of the table; 300,000 passes.
local p = {x = 0, y = 0, z = 0}
do
  local w = p
  for i = 1, 300000 do
    w.x = i % 97
    w.y = w.x * 2
    w.z = (w.z + w.x + w.y) % 10007
  end
end
print(p.x .. "," .. p.y .. "," .. p.z)
