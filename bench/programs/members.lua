-- Record members in a loop: seven member accesses a pass on one table;
-- 300,000 passes.
local p = {x = 0, y = 0, z = 0}
for i = 1, 300000 do
  p.x = i % 97
  p.y = p.x * 2
  p.z = (p.z + p.x + p.y) % 10007
end
print(p.x .. "," .. p.y .. "," .. p.z)
