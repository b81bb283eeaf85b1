local t = {}
for i = 1, 50000 do t[i] = 1e300 end
local l = setmetatable({}, { __index = t, __len = function() return 50000 end })
for i = 1, 20 do table.concat(l) end
return {}