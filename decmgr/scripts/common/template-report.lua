-- The template loader: fills a report template, or a file-name template the operator typed.
--
--   {* expr *}    the value of a Lua expression (nothing for nil); escaped in HTML templates
--   {*! expr *}   the same, never escaped
--   {% code %}    Lua statements, for loops and conditions around template text
--   {# ... #}     a comment; a first comment "{# all_codes can_append #}" sets those options
--
-- A template sees: scan, reader, codes, code (the code reported on, nil for all codes), general
-- (that code with msg, symbology and grade_text), user (user-datum values by id), user_data,
-- metric, report (the report helpers) and message.
--   {*reader.serial*}-{*general.msg.get_ai("01")*}  ->  05100-09506000134352
local message = require("message")
local report = require("report")

local T = {
  title = "", -- the application names a template after its file
  extension = "",
  can_append = false,
  all_codes = false,
}

local HTML = { [".html"] = true, [".htm"] = true, [".xhtml"] = true, [".xml"] = true }

local function options(text)
  local first = text:match("^%s*{#(.-)#}")
  local o = {}
  if first then
    for word in first:gmatch("[%w_]+") do o[word] = true end
  end
  return o
end

-- The template as a Lua chunk; line numbers of errors are those of the template.
local function compile(text, name)
  local parts = { "local __emit, __value, __raw = ... " }
  local pos = 1
  local function literal(s)
    if s ~= "" then
      parts[#parts + 1] = "__emit(" .. string.format("%q", s):gsub("\\\n", "\\n") .. ")"
      parts[#parts + 1] = string.rep("\n", select(2, s:gsub("\n", "")))
    end
  end
  while true do
    local open, tag = text:find("{[*%%#]", pos)
    if not open then
      literal(text:sub(pos))
      break
    end
    literal(text:sub(pos, open - 1))
    local kind = text:sub(tag, tag)
    local close = kind == "%" and "%%}" or (kind == "*" and "%*}" or "#}")
    local stop, finish = text:find(close, tag + 1)
    if not stop then error(name .. ": '{" .. kind .. "' without its end", 0) end
    local body = text:sub(tag + 1, stop - 1)
    if kind == "*" then
      if body:sub(1, 1) == "!" then
        parts[#parts + 1] = "__raw(" .. body:sub(2) .. ")"
      else
        parts[#parts + 1] = "__value(" .. body .. ")"
      end
    elseif kind == "%" then
      parts[#parts + 1] = body
    end
    parts[#parts + 1] = " " .. string.rep("\n", select(2, body:gsub("\n", "")))
    pos = finish + 1
  end
  parts[#parts + 1] = "\n"
  return table.concat(parts)
end

function T.info(template)
  if template == nil then return {} end
  local o = options(template.text)
  return { extension = template.extension, can_append = o.can_append == true, all_codes = o.all_codes == true }
end

local function environment(scan, index)
  local env = setmetatable({}, { __index = _G })
  env.scan, env.reader, env.codes, env.metric = scan, scan.reader, scan.codes, scan.metric
  env.report, env.message = report, message
  env.user_data = scan.user_data
  env.user = {}
  for _i, d in ipairs(scan.user_data) do env.user[d.id] = d.value end
  local code = index >= 0 and scan.codes[index + 1] or nil
  if index >= 0 and code == nil then error("no code " .. index, 0) end
  env.code = code
  if code then
    local v = code.verification
    env.general = setmetatable({
      msg = message.of(code),
      symbology = report.symbology(code),
      grade = v.grade,
      grade_text = report.grade_text(v.grade),
      aperture = v.aperture,
    }, { __index = code })
  end
  return env
end

function T.report(scan, index, template)
  if template == nil then error("the template loader needs a template", 0) end
  local name = template.name ~= "" and template.name or "template"
  local text = template.text:gsub("^%s*{#.-#}\r?\n?", "", 1)
  local escape = HTML[template.extension] and report.html or tostring
  local out = {}
  local function emit(s) out[#out + 1] = s end
  local function value(v) if v ~= nil then out[#out + 1] = escape(v) end end
  local function raw(v) if v ~= nil then out[#out + 1] = tostring(v) end end
  local chunk, err = load(compile(text, name), "=" .. name, "t", environment(scan, index))
  if not chunk then error(err, 0) end
  chunk(emit, value, raw)
  return table.concat(out)
end

return T
