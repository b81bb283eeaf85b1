for i = 1, 100000 do pcall(error) end
return {}