# Sourced by the scripts that start DOSBox without a display:
#   headless_dosbox_conf FILE [CYCLES]
# writes a configuration without sound, MIDI, sound cards, joystick or
# serial ports (none of them is there on a headless machine, and each
# would only slow the start or print warnings). CYCLES defaults to max.
headless_dosbox_conf() {
  cat >"$1" <<CONF
[sdl]
fullscreen=false
output=surface
[dosbox]
memsize=16
[cpu]
core=normal
cycles=${2:-max}
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[sblaster]
sbtype=none
oplmode=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
CONF
}
