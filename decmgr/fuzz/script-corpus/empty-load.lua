for i = 1, 30000 do load('') end
return {}