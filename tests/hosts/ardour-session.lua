-- One step of the Ardour session round trip, run by ardour-session.sh in its own
-- ardour7-lua process (opening a third session in one process can hang Ardour 7.3).
--
--   record    DIR NAME CHANNELS LIST           new session, a track with CHANNELS inputs,
--                                              a few seconds recorded from silence; LIST
--                                              gets the region length and its source files
--   configure DIR NAME RENDER VALUES G H F M   Tovrak on the track, four values set,
--                                              one render, save; VALUES gets the five values
--   reload    DIR NAME RENDER DRY VALUES       the saved values read back, one render, then
--                                              "Bypass" 0 and one more render into DRY
--
-- Every step ends with "step ok"; any failure raises a Lua error (exit status 1).
io.stdout:setvbuf("no")

local kPresetId = "0b7e4d2c-5a61-4f3e-8d2b-91c4a6e8f357" -- ardour-float32.preset
local kTrack = "Gate"
-- Ardour lists the host-bypass parameter first; the plug-in's five follow in this order.
local kNames = { "Gate", "Hold", "Filter", "Mix", "Bypass" }

local mode, dir, name = arg[1], arg[2], arg[3]
assert(mode and dir and name, "usage: MODE DIR NAME ...")

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend and not backend:isnil(), "no dummy backend")
-- Silence on every input: the live generators run free and would make renders differ.
backend:set_device_name("Silence")

local function the_region(track)
  local found, count = nil, 0
  for r in track:playlist():region_list():iter() do
    found = r
    count = count + 1
  end
  assert(count == 1, "expected one region, found " .. count)
  return found
end

-- The Tovrak insert of the track and the Ardour parameter index of each of the five.
local function find_tovrak(route)
  local proc = route:nth_plugin(0)
  assert(not proc:isnil(), "no plug-in on the track")
  assert(route:nth_plugin(1):isnil(), "more than one plug-in on the track")
  local insert = proc:to_plugininsert()
  assert(not insert:isnil(), "the processor is no plug-in insert")
  local plugin = insert:plugin(0)
  assert(plugin:name() == "Tovrak", "plug-in is '" .. plugin:name() .. "'")
  assert(insert:type() == ARDOUR.PluginType.VST3, "not the VST3 plug-in")
  local first
  for i = 0, plugin:parameter_count() - 1 do
    local ok = false
    local idx = plugin:nth_parameter(i, ok)
    if plugin:parameter_label(idx) == "Gate" then first = i break end
  end
  assert(first, "no parameter 'Gate'")
  local index = {}
  for k, n in ipairs(kNames) do
    local ok = false
    local label = plugin:parameter_label(plugin:nth_parameter(first + k - 1, ok))
    assert(label == n, "parameter " .. (first + k - 1) .. " is '" .. label .. "', expected '" .. n .. "'")
    index[n] = first + k - 1
  end
  return proc, insert, index
end

local function value(proc, i)
  local ok = false
  return (ARDOUR.LuaAPI.get_processor_param(proc, i, ok))
end

local function set(proc, index, n, v)
  assert(ARDOUR.LuaAPI.set_processor_param(proc, index[n], v), "cannot set " .. n)
  -- Ardour keeps a VST3 value as a 32-bit float: a few ulps of the normalised value.
  local got = value(proc, index[n])
  assert(math.abs(got - v) < 1e-4, n .. " reads " .. got .. " after setting " .. v)
end

-- The plug-in's own channel count: mono runs one mono instance, not a stereo one fed twice.
local function check_io(insert, channels)
  assert(insert:get_count() == 1, "Ardour runs " .. insert:get_count() .. " instances")
  local i, o = insert:input_streams():n_audio(), insert:output_streams():n_audio()
  print(string.format("plug-in i/o %d/%d", i, o))
  assert(i == channels and o == channels, "plug-in configured " .. i .. "/" .. o)
end

local function render(session, track, folder)
  local r = the_region(track)
  local e = session:simple_export()
  assert(e:check_outputs(), "nothing to export")
  e:set_folder(folder)
  e:set_name("render")
  e:set_range(r:position():samples(), r:position():samples() + r:length():samples())
  assert(e:set_preset(kPresetId), "export preset missing")
  assert(e:run_export(), "export failed")
end

local function save(session)
  assert(session:save_state("", false, false, false, false, false) == 0, "save failed")
end

local function write_values(path, proc, index)
  local f = assert(io.open(path, "w"))
  for _, n in ipairs(kNames) do
    local line = string.format("%s %.17g", n, value(proc, index[n]))
    print("value " .. line)
    f:write(line, "\n")
  end
  f:close()
end

if mode == "record" then
  local channels, list = tonumber(arg[4]), arg[5]
  local session = create_session(dir, name, 48000)
  assert(session, "cannot create the session")
  local tracks = session:new_audio_track(channels, 2, nil, 1, kTrack,
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
  assert(tracks:size() == 1, "no track")
  local track = tracks:front()
  track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
  session:maybe_enable_record(false)
  session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  sleep(4.5)
  session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  -- The butler writes the capture out after the stop.
  for _ = 1, 50 do
    if track:playlist():region_list():size() > 0 then break end
    sleep(0.1)
  end
  track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
  local r = the_region(track)
  assert(r:position():samples() == 0, "region does not start at 0")
  local f = assert(io.open(list, "w"))
  f:write(r:length():samples(), "\n")
  local n = 0
  for src in r:master_sources():iter() do
    f:write(src:to_filesource():path(), "\n")
    n = n + 1
  end
  f:close()
  assert(n == channels, "region has " .. n .. " sources")
  save(session)
  close_session()
elseif mode == "configure" then
  local folder, values = arg[4], arg[5]
  local session = load_session(dir, name)
  assert(session, "cannot load the session")
  local track = session:route_by_name(kTrack):to_track()
  -- Strict I/O: a mono track gets a mono instance (else Ardour picks one input, two outputs).
  track:set_strict_io(true)
  local proc = ARDOUR.LuaAPI.new_plugin(session, "Tovrak", ARDOUR.PluginType.VST3, "")
  assert(not proc:isnil(), "Ardour does not know Tovrak (scanned?)")
  assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "cannot add Tovrak")
  local _, insert, index = find_tovrak(track)
  check_io(insert, track:n_inputs():n_audio())
  -- No pan law between the track and the master bus: with the panner bypassed every
  -- master channel carries the plug-in's output (a mono one on both).
  track:panner_shell():set_bypassed(true)
  set(proc, index, "Gate", tonumber(arg[6]))
  set(proc, index, "Hold", tonumber(arg[7]))
  set(proc, index, "Filter", tonumber(arg[8]))
  set(proc, index, "Mix", tonumber(arg[9]))
  write_values(values, proc, index)
  -- Without the region's fades the dry render is the input through the DC blocker alone.
  local r = the_region(track):to_audioregion()
  r:set_fade_in_active(false)
  r:set_fade_out_active(false)
  render(session, track, folder)
  save(session)
  close_session()
elseif mode == "reload" then
  local folder, dry, values = arg[4], arg[5], arg[6]
  local session = load_session(dir, name)
  assert(session, "cannot load the session")
  local track = session:route_by_name(kTrack):to_track()
  local proc, insert, index = find_tovrak(track)
  check_io(insert, track:n_inputs():n_audio())
  for line in io.lines(values) do
    local n, saved = line:match("^(%a+) (.+)$")
    local now = string.format("%.17g", value(proc, index[n]))
    print("reloaded " .. n .. " " .. now)
    assert(now == saved, n .. " was " .. saved .. ", reads " .. now .. " after reload")
  end
  render(session, track, folder)
  set(proc, index, "Bypass", 0)
  render(session, track, dry)
  close_session()
else
  error("unknown step " .. mode)
end
print("step ok")
