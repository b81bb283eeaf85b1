for i = 1, 50000 do load('(') end
return {}