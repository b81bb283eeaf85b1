-- Texts that reports share: names of symbologies and parameters, grades, statuses, values with
-- their units, dates, and HTML escaping. Numbers are written with "." whatever the locale.
local message = require("message")

local M = {}

local KIND = { [0] = "QR Code", "Data Matrix", "Linear", "Human Readable", "PDF417" }
local FAMILY = { [0] = "QR Code", "Data Matrix", "Linear", "Human Readable", "PDF417", "Laetus" }
local SUB_TYPE = {
  [0] = { [0] = "Model 1", "2005", "2005, ECI", "2005, FNC1 implied in 1st position",
    "2005, FNC1 implied in 1st position, ECI", "2005, FNC1 implied in 2nd position",
    "2005, FNC1 implied in 2nd position, ECI" },
  [1] = { [0] = "ECC 000-140", "ECC 200", "ECC 200, FNC1 in 1st or 5th position",
    "ECC 200, FNC1 in 2nd or 6th position", "ECC 200, ECI", "ECC 200, FNC1 in 1st or 5th position, ECI",
    "ECC 200, FNC1 in 2nd or 6th position, ECI", "DMRE", "DMRE, FNC1 in 1st or 5th position",
    "DMRE, FNC1 in 2nd or 6th position", "DMRE, ECI", "DMRE, FNC1 in 1st or 5th position, ECI",
    "DMRE, FNC1 in 2nd or 6th position, ECI" },
  [2] = { [0] = "Not decoded", "EAN-8", "EAN-8+2", "EAN-8+5", "EAN-13", "EAN-13+2", "EAN-13+5", "UPC-E",
    "UPC-E+2", "UPC-E+5", "UPC-A", "UPC-A+2", "UPC-A+5", "Unknown EAN/UPC", "Code 39", "Code 39 Trioptic",
    "ITF", "ITF-14", "Codabar", "Code 128", "GS1-128", "Vosel Morvita C128", "Vosel Morvita C128 (A)",
    "Vosel Morvita C128 (B)", "GS1 Databar", "GS1 Databar Expanded", "GS1 Databar Limited",
    "GS1 Databar (Unknown)", "MSI Plessey", "Code 93", "PDF417", "MicroPDF417",
    "GS1 Composite Component (CC-A)", "GS1 Composite Component (CC-B)", "GS1 Composite Component (CC-C)",
    "Unknown" },
  [5] = { [0] = "Standard", "Minicode", "Box code", "Microcode" },
}
SUB_TYPE[4] = SUB_TYPE[2]

local PARAM = { [0] = "Unused", "Wide:Narrow Ratio", "Scan Date & Time", "Print Gain",
  "Allowed Print Gain Tolerance", "Aperture", "Quiet Zones OK", "Left Quiet Zone", "Right Quiet Zone",
  "Minimum Reflectance", "Maximum Reflectance", "Threshold", "Symbol Contrast", "Minimum Edge Contrast",
  "Modulation", "Decodability", "Defects", "Decode", "Overall", "X Dimension", "Y Dimension",
  "X Print Gain", "Y Print Gain", "QR Version", "Mask Reference", "Error Correction Level", "QR Status",
  "Contrast Uniformity", "Reflectance Margin", "Axial Non-Uniformity", "Grid Non-Uniformity",
  "Unused Error Correction", "Fixed Pattern Damage", "Format Information", "Left ‘L’", "Bottom ‘L’",
  "Left Quiet Zone", "Bottom Quiet Zone", "Clock Tracks", "FPD Average", "Version Information",
  "Individual Scans", "Scan Info", "Scan Reflectance Profile", "Parameters by Scan", "Matches Barcode",
  "Width", "Height", "Modules", "Module Information", "", "Reflectance", "Matrix Size", "Module Size",
  "Min", "Max", "Columns", "Rows", "X", "Y", "Left", "Right", "Element widths", "Narrow bar", "Wide bar",
  "Space", "Wide space", "Wide space count", "Pass grade", "Structure", "Narrow coloured bar",
  "No wide bar", "No narrow bar", "Not enough bars", "Codeword Yield", "Encoded", "Codewords",
  "Check Character", "ASCII", "C40", "Text", "X12", "EDIFACT", "Base256", "Macro", "Numeric", "Numeric",
  "Alphanumeric", "Byte", "Linked code", "Quiet zone size", "Scan File", "Cell contrast",
  "Cell modulation", "Mean light", "Mean dark", "Distributed damage", "Rtarget", "Row height",
  "Print growth", "Kanji", "ECI", "Dot connecting", "Standard read", "Inverted read", "Scan count" }

local STATUS = { [0] = "Pass", "Fail", "Warning", "N/A" }
local GRADE_STATUS = { [0] = "N/A", "Pass", "Warning", "Fail" }

function M.number(x, decimals)
  return string.format("%." .. (decimals or 1) .. "f", x)
end

function M.grade_letter(g)
  if g == nil or g < 0 then return "?" end
  if g >= 3.45 then return "A" elseif g >= 2.45 then return "B" elseif g >= 1.45 then return "C"
  elseif g >= 0.45 then return "D" end
  return "F"
end

function M.grade_text(g)
  if g == nil or g < 0 then return "-" end
  return M.number(g, 1) .. " (" .. M.grade_letter(g) .. ")"
end

-- The ISO aperture reference number: the diameter in mils, rounded half away from zero, two digits.
function M.aperture_ref(um)
  return string.format("%02d", math.floor(um / 25.4 + 0.5))
end

-- The light's wavelength in nanometres; "?" where the scan does not know it.
function M.wavelength_text(nm)
  if nm == nil or nm <= 0 then return "?" end
  return tostring(nm)
end

-- A verification's grade as the program's grade panel shows it: grade/aperture reference/wavelength
-- and letter, "DPM .../45Q" for a direct part mark ("3.5/10/660 (A)").
function M.grade_label(v)
  if not v.graded then return v.verified and _("Not graded") .. ", " .. M.grade_status_text(v.fail_reason) or "-" end
  local inner = string.format("%s/%s/%s", M.number(v.grade, 1), M.aperture_ref(v.aperture),
    M.wavelength_text(v.wavelength))
  if (v.dpm_reference or 0) > 0 then
    return string.format("DPM %s/45Q (%s)", inner, M.grade_letter(v.grade))
  end
  return string.format("%s (%s)", inner, M.grade_letter(v.grade))
end

-- The reader's line of a report: its name, pixel size and light.
function M.reader_line(reader, metric)
  local light = reader.wavelength > 0 and string.format("%d nm", reader.wavelength) or _("wavelength unknown")
  return string.format("%s, %s/pixel, %s", M.reader_text(reader), M.length_text(reader.pixel_size, metric, 2), light)
end

-- Plug-in and user-datum statuses: pass, fail, warn, na (0 to 3).
function M.status_text(s)
  return _(STATUS[s] or "")
end

-- Parameter statuses and the verdict of a code without a grade: N/A, Pass, Warning, Fail (0 to 3).
function M.grade_status_text(s)
  return _(GRADE_STATUS[s] or "")
end

-- The reader as the program names it: its serial, and a simulated reader said to be one, so that its
-- grades never pass for a real reader's.
function M.reader_text(reader)
  if reader.simulated then return reader.serial .. " " .. _("(simulated)") end
  return reader.serial
end

function M.time_text(t)
  if t == nil or t <= 0 then return "-" end
  return os.date("%Y-%m-%d %H:%M:%S", t)
end

-- The symbology as the operator knows it ("GS1 DataMatrix", "EAN-13", "QR Code").
function M.symbology(code)
  if code.family == 1 and code.sub_type == 2 then return "GS1 DataMatrix" end
  if code.family == 0 and code.sub_type == 3 then return "GS1 QR" end
  local subs = SUB_TYPE[code.family]
  if (code.family == 2 or code.family == 4) and subs and subs[code.sub_type] then return subs[code.sub_type] end
  return FAMILY[code.family] or KIND[code.kind] or "?"
end

function M.sub_type_text(code)
  if code.family == 1 and code.sub_type == 2 or code.family == 0 and code.sub_type == 3 then return "" end
  if code.family == 2 or code.family == 4 then return "" end
  local subs = SUB_TYPE[code.family]
  return subs and subs[code.sub_type] or ""
end

function M.param_name(p)
  local name = PARAM[p.id]
  if name == nil or name == "" then
    return string.format("%s %d (%d)", p.name ~= "" and p.name or "unknown", p.instance or -1, p.id)
  end
  name = _(name)
  if (p.instance or -1) > 0 then name = name .. " " .. p.instance end
  return name
end

local UNIT = { um = "µm", nm = "nm", mm = "mm", modules = "x", ratio = ":1" }
-- Units written straight after the number, as "4x" and "2.5:1" are.
local UNIT_JOINED = { modules = true, ratio = true }
local BOOL = { yes_no = { "Yes", "No" }, true_false = { "True", "False" }, pass_fail = { "Pass", "Fail" },
  present_absent = { "Present", "Absent" } }

function M.value_text(v)
  if v == nil then return "" end
  if v.type == "double" then return M.number(v.value, v.decimals or 1)
  elseif v.type == "bool" then
    local words = BOOL[v.style] or BOOL.yes_no
    return _(v.value and words[1] or words[2])
  elseif v.type == "time" then return M.time_text(v.value)
  end
  return tostring(v.value)
end

-- A length of um micrometres in the unit the settings ask for: micrometres with the decimals given,
-- or mil (thousandths of an inch, 25.4 µm) with one more.
function M.length_text(um, metric, decimals)
  decimals = decimals or 0
  if metric then return M.number(um, decimals) .. " µm" end
  return M.number(um / 25.4, decimals + 1) .. " mil"
end

-- A dimension in the unit the settings ask for: micrometres, or mil (thousandths of an inch).
local function dim_text(p, metric)
  local v = p.value
  local text
  if p.unit == "um" and not metric and v and (v.type == "double" or v.type == "int") then
    text = M.length_text(v.value, false)
  else
    text = M.value_text(v)
    local unit = UNIT[p.unit] or ""
    if unit ~= "" then text = text .. (UNIT_JOINED[p.unit] and "" or " ") .. unit end
  end
  if p.percent then text = text .. " (" .. M.value_text(p.percent) .. " %)" end
  return text
end

-- The value of a parameter as one line of text.
function M.param_value(p, metric)
  if not p.valid then
    -- A text without a value is the reason it has none ("Not graded: ..."): that is what to show.
    if p.kind_name == "string" and (p.text or "") ~= "" then return p.translatable and _(p.text) or p.text end
    return _("Invalid")
  end
  local k = p.kind_name
  if k == "iso" then
    local parts = {}
    if p.grade then parts[#parts + 1] = M.grade_text(p.grade.value) end
    -- A graded measurement's value is a percentage.
    if p.value then parts[#parts + 1] = M.value_text(p.value) .. " %" end
    if #parts == 0 then return M.grade_status_text(p.status) end
    return table.concat(parts, "  ")
  elseif k == "dim" then return dim_text(p, metric)
  elseif k == "percent" then return M.value_text(p.value) .. " %"
  elseif k == "base" then return M.value_text(p.value)
  elseif k == "check" then
    local read, expected = M.value_text(p.read), M.value_text(p.expected)
    return read == expected and read or read .. " / " .. expected
  elseif k == "string" then return p.translatable and _(p.text) or p.text
  elseif k == "int_array" or k == "double_array" then return string.format(_("%d items"), #p.values)
  elseif k == "param_array" or k == "param_loc_array" then return string.format(_("%d items"), #p.children)
  end
  return ""
end

-- The parameters to print: top-level ones and, one level down, the children of small groups.
function M.param_rows(params, metric)
  local rows = {}
  for _i, p in ipairs(params or {}) do
    rows[#rows + 1] = { depth = 0, name = M.param_name(p), value = M.param_value(p, metric), param = p }
    if #p.children > 0 and #p.children <= 16 then
      for _k, c in ipairs(p.children) do
        rows[#rows + 1] = { depth = 1, name = M.param_name(c), value = M.param_value(c, metric), param = c }
      end
    end
  end
  return rows
end

-- s padded with blanks to width characters (UTF-8 aware).
function M.pad(s, width)
  local n = utf8.len(s) or #s
  return n < width and s .. string.rep(" ", width - n) or s
end

function M.html(s)
  s = tostring(s == nil and "" or s)
  return (s:gsub("[&<>\"']", { ["&"] = "&amp;", ["<"] = "&lt;", [">"] = "&gt;", ['"'] = "&quot;", ["'"] = "&#39;" }))
end

-- The codes a report covers: the one of index, or all for -1.
function M.codes_of(scan, index)
  if index == -1 then return scan.codes end
  local code = scan.codes[index + 1]
  if code == nil then error("no code " .. tostring(index), 0) end
  return { code }
end

M.message = message
return M
