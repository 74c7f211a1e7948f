#!/usr/bin/env python3
"""Write Pelmoria's 629 factory preset documents.

Usage:  python3 tools/presets/make_presets.py

Every document is written into resources/presets/<table>/<name>.xml for the
five style tables beat, grind, mix, pop and shred.  The tables, their order
and their program counts are read from the plug-in's own style table
(source/presets/Styles.h); the output depends on nothing but that table and
this file: running it twice gives byte-identical documents.

Two document layouts are produced (see tools/presets/README.md):

* indented documents for the hand-named presets (24 band levels plus
  turbo-drive, one PARAM per line);
* single-line documents for the numbered families (a nested, inert
  <Parameters> block with unpadded IDs, then the 24 padded band entries).

Curves are built from a handful of musical primitives placed on a
logarithmic frequency axis (shelves, bells, filter slopes, tilts, notches).
Members of a numbered family are small, deterministic variations of one
family curve; all pseudo-randomness is seeded from zlib.crc32 of a name, so
it never depends on Python's per-process string hashing.
"""

import math
import os
import random
import re
import sys
import xml.etree.ElementTree as ET
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
OUT_ROOT = os.path.join(REPO, "resources", "presets")

NUM_BANDS = 24
# Band index k sits at 20 * 1000^(k/23) Hz: 20 Hz ... 20 kHz, evenly spaced
# on a logarithmic axis.
BAND_FREQS = [20.0 * 1000.0 ** (k / 23.0) for k in range(NUM_BANDS)]
BAND_OCTAVE = math.log2(1000.0) / 23.0  # ~0.433 octave between neighbours

BAND_MIN = -30.0   # deepest value written (the plug-in clamps to -16 on load)
BAND_MAX = 5.3     # highest value written
DRIVE_MAX = 2.5

STYLES_HEADER = os.path.join(REPO, "source", "presets", "Styles.h")


def read_styles(path=STYLES_HEADER):
    """The style tables in program order, with their first program and program count,
    and the number of programs, as the plug-in's style table in Styles.h gives them (the
    build reads the same table, one style a line)."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    rows = re.findall(r'^ *\{ *"([a-z]+)", *"[^"]*", *"[^"]*", *"[^"]*", *'
                      r'PickGroup::[a-z]+, *([0-9]+), *([0-9]+),', text, re.M)
    declared = re.search(r"numStyles = ([0-9]+);", text)
    total = re.search(r"numPresets = ([0-9]+);", text)
    if not rows or not declared or not total or len(rows) != int(declared.group(1)):
        sys.exit("%s: cannot read the styles table (one style a line, as "
                 "{ \"table\", \"Name\", \"Label\", \"Tooltip\", PickGroup::x, first, count, ... })" % path)
    tables = [r[0] for r in rows]
    return (tables, {r[0]: int(r[2]) for r in rows}, {r[0]: int(r[1]) for r in rows},
            int(total.group(1)))


TABLES, TABLE_COUNTS, TABLE_STARTS, TOTAL = read_styles()


# ---------------------------------------------------------------------------
# Catalogue, in program order.  ("list", [names]) are indented documents;
# ("family", prefix, first, last, count) is a numbered family holding every
# member whose three-digit number is first, first + 6, ..., last.
# ---------------------------------------------------------------------------

CATALOGUE = {
    "beat": [
        ("list", [
            "EDM_Bass_Clear_Defined", "EDM_Bass_Mid_Growl",
            "EDM_Bass_Sub_Enhancer", "EDM_Bass_Warm_Vintage_Tone",
            "EDM_Buildup_HPF_Sweep_Start", "EDM_Clap_Wide_Bright",
            "EDM_Drum_Bus_Punch_Glue", "EDM_Harshness_Tamer",
            "EDM_HiHat_Dark_Smooth", "EDM_Hi_Hat_Crisp_Clean",
            "EDM_Hi_Hat_Sizzle_Air", "EDM_Kick_Click_Body",
            "EDM_Kick_Driven_Impact", "EDM_Kick_Mud_Cut",
            "EDM_Kick_Punchy_Attack", "EDM_Kick_Sub_Boom",
            "EDM_Mix_Bus_Bass_Tightener", "EDM_Mix_Bus_Gentle_Polish",
            "EDM_Riser_LPF_Sweep", "EDM_Sidechain_Helper_(Static_Cut)",
            "EDM_Snare_Body_Thump", "EDM_Snare_Bright_Snap",
            "EDM_Synth_Lead_Bright_Cutting", "EDM_Synth_Lead_Warm_Full",
            "EDM_Synth_Mud_Remover", "EDM_Synth_Pad_Wide_Ethereal",
            "EDM_Synth_Pluck_Sharp_Attack", "EDM_Synth_Screech_Bite",
            "EDM_Vocal_Air_Presence", "EDM_Vocal_Telephone_FX",
        ]),
        ("family", "FX_Peak_Sweep", 6, 96, 16),
        ("family", "Hi_Air_Shelf", 3, 99, 17),
        ("family", "Kick_Clean_Punch", 5, 95, 16),
        ("family", "Pad_Smooth_Tilt", 4, 100, 17),
        ("family", "Sub_Bass_Pillar", 1, 97, 17),
        ("family", "Transient_Snap_Curve", 2, 98, 17),
    ],
    "grind": [
        ("family", "808_Anchor", 2, 98, 17),
        ("family", "Boom_Bap_Snare", 3, 99, 17),
        ("family", "Drill_Vox_Scoop", 5, 95, 16),
        ("list", [
            "Hip-Hop_-Tight_Lowend_Defined_Mids", "Hip-Hop_Agressive_Forward",
            "Hip-Hop_Balanced_Versatile", "Hip-Hop_Bright_Open",
            "Hip-Hop_Crispier_Highs_Snappier_Drums",
            "Hip-Hop_Deep_Bass_Clear_vocals", "Hip-Hop_Enhanced_Clarity_Air",
            "Hip-Hop_Full_Range_Boost", "Hip-Hop_Laid-Back_Groove",
            "Hip-Hop_Mid-Bass_Punch", "Hip-Hop_Muted_Mids_Booming_Bass",
            "Hip-Hop_Punchy_Kick_Snare", "Hip-Hop_Reduced_Muddiness",
            "Hip-Hop_Rich_Mids_Sparkle", "Hip-Hop_Slightly_Scooped_Mids",
            "Hip-Hop_Sub-Bass_Emphasis",
            "Hip-Hop_Subtle_Bass_Vocal_Enhancement",
            "Hip-Hop_Vocal_Presence_Focused", "Hip-Hop_Warm_Smooth",
            "Hip-Hop_clean_Defined",
        ]),
        ("family", "Kick_Cleaner", 6, 96, 16),
        ("family", "Lo-Fi_Sampler_Dip", 4, 100, 17),
        ("family", "Trap_Vocal_Lift", 1, 97, 17),
        ("list", [
            "pelmoria_hiphop_preset", "pelmoria_rock_variant_11",
            "pelmoria_rock_variant_12", "pelmoria_rock_variant_13",
            "pelmoria_rock_variant_14", "pelmoria_rock_variant_15",
            "pelmoria_rock_variant_16", "pelmoria_rock_variant_17",
            "pelmoria_rock_variant_18", "pelmoria_rock_variant_19",
            "pelmoria_rock_variant_20",
        ]),
    ],
    "mix": [
        ("list", [
            "EQ_Additive_EQ_(Gentle_Boost)", "EQ_Airy_(High-End_Shelf_Boost)",
            "EQ_Bass_Boost", "EQ_Clarity_(Upper_Mid_Boost)",
            "EQ_Flat_Response", "EQ_Fullness_)Broad_Low-Mid_Boost)",
            "EQ_General_Room_Resonance_Cut",
            "EQ_High-Pass_Filter_(Aggressive_Cut)",
            "EQ_Loudness_Smile_Curve_(Bass_Treble_Boost)",
            "EQ_Low-Pass_Filter_(Aggressive_Cut)", "EQ_Midrange_Cut_(Scooped)",
            "EQ_Remove_Boxiness_(Low-Mid_Cut)",
            "EQ_Subtractive_EQ_(Gentle_Cuts)", "EQ_Treble_Boost",
            "EQ_Vintage_Lo-Fi_(Aggressive_Band-Pass)",
            "EQ_Vocal_Presence_Boost",
            "EQ_Vocal_Sibilance_Reduction_(Targeted_Cut)",
            "EQ_Warm_Blanket_(Broad_Low-End_Shelf)",
        ]),
        ("family", "Master_Clean_Shelf", 5, 95, 16),
        ("family", "Mastering_Tilt_Warm", 2, 98, 17),
        ("family", "NS10_Emulation_Dip", 4, 100, 17),
        ("family", "Reference_Loudness_EQ", 3, 99, 17),
        ("family", "Surgical_De-Harsh", 1, 97, 17),
        ("family", "Triple_Notch_Cutter", 6, 96, 16),
    ],
    "pop": [
        ("family", "Acoustic_Body_Boost", 3, 99, 17),
        ("family", "Bass_Clean_Sculpt", 5, 95, 16),
        ("family", "Gloss_Master_Bump", 6, 96, 16),
        ("family", "Mix_Prep_Tilt", 2, 98, 17),
        ("list", [
            "Pop-_Radio_Ready", "Pop_Arena_Pop_(Broad_Boosts)",
            "Pop_Bassline_Definition", "Pop_Bright_Energetic",
            "Pop_Clean_Articulate", "Pop_Clear_Punchy_(Minimalistic)",
            "Pop_Club_REady_(Aggressive_Low_High_Boost)",
            "Pop_Dance_Pop_Energy", "Pop_Enhanced_Stereo_Depth",
            "Pop_Muted_Mids_(Softer_Vocals_Instruments)",
            "Pop_Punchy_Bass_Crisp_Highs", "Pop_Reduced_Harshness",
            "Pop_Smooth_Balanced", "Pop_Sweetend_Highs", "Pop_Vocal_Forward",
        ]),
        ("family", "Pop_Vox_Bright_Tilt", 4, 100, 17),
        ("list", ["Pop_Warm_Full", "Pop_Wider_Stereo_Image_(Subtle_Boosts)"]),
        ("family", "Vocal_Air_Polish", 1, 97, 17),
        ("list", ["pelmoria_pop_preset_fixed", "test"]),
    ],
    "shred": [
        ("family", "Amp_Warmth_Scoop", 3, 99, 17),
        ("family", "Cab_Mic_High_Cut", 6, 96, 16),
        ("family", "Drum_Bus_Opener", 5, 95, 16),
        ("family", "Guitar_Presence_Boost", 1, 97, 17),
        ("list", [
            "Rock_Dynamic_and_Open", "Rock_Punchier_Drums_Vocals",
            "Rock_Subtle_liveness", "Rock_Tight_Lowend",
            "Rock_aggressive_guitars", "Rock_bass_forward",
            "Rock_brighter_guitars", "Rock_classic_rock", "Rock_de-harsh",
            "Rock_drum_focus", "Rock_fuller_bass_and_kick",
            "Rock_live_energy", "Rock_modern_clarity", "Rock_more_presence",
            "Rock_powerful_low_end", "Rock_radio_ready",
            "Rock_reduced_harshness", "Rock_slightly_warmer",
            "Rock_vocal_presence", "Rock_warm_vintage",
        ]),
        ("family", "Snare_Crack_Enhancer", 2, 98, 17),
        ("family", "Vocal_Edge_Boost", 4, 100, 17),
        ("list", [
            "pelmoria_rock_preset", "pelmoria_rock_variant_1",
            "pelmoria_rock_variant_10", "pelmoria_rock_variant_2",
            "pelmoria_rock_variant_3", "pelmoria_rock_variant_4",
            "pelmoria_rock_variant_5", "pelmoria_rock_variant_6",
            "pelmoria_rock_variant_7", "pelmoria_rock_variant_8",
            "pelmoria_rock_variant_9",
        ]),
    ],
}


# ---------------------------------------------------------------------------
# Curve primitives.  Each maps a frequency in Hz to a level in dB.
# ---------------------------------------------------------------------------

def _oct(f, fc):
    return math.log2(f / fc)


def _sigmoid(x):
    return 1.0 / (1.0 + math.exp(-x))


def _softplus(x):
    return math.log1p(math.exp(-abs(x))) + max(x, 0.0)


def low_shelf(fc, gain, steep=2.2):
    """Shelf that lifts (or lowers) everything below fc by gain dB."""
    return lambda f: gain * _sigmoid(-steep * _oct(f, fc))


def high_shelf(fc, gain, steep=2.2):
    """Shelf that lifts (or lowers) everything above fc by gain dB."""
    return lambda f: gain * _sigmoid(steep * _oct(f, fc))


def bell(fc, gain, width=1.0):
    """Peak/dip of gain dB at fc; width is roughly the -6 dB span in octaves."""
    sigma = width / 2.355
    return lambda f: gain * math.exp(-0.5 * (_oct(f, fc) / sigma) ** 2)


def notch(fc, depth, width=0.35):
    """Narrow cut of depth dB (positive number) at fc."""
    return bell(fc, -abs(depth), width)


def high_pass(fc, slope):
    """Roll-off of slope dB per octave below fc (soft knee)."""
    knee = 3.0
    return lambda f: -slope * _softplus(knee * _oct(fc, f)) / knee


def low_pass(fc, slope):
    """Roll-off of slope dB per octave above fc (soft knee)."""
    knee = 3.0
    return lambda f: -slope * _softplus(knee * _oct(f, fc)) / knee


def tilt(pivot, db_per_octave, limit=6.0):
    """Straight line through pivot; positive tilts brighten."""
    def shape(f):
        v = db_per_octave * _oct(f, pivot)
        return max(-limit, min(limit, v))
    return shape


def offset(gain):
    return lambda f: gain


def render(primitives):
    """Sum the primitives at every band frequency (unrounded dB values)."""
    return [sum(p(f) for p in primitives) for f in BAND_FREQS]


def clamp_band(v):
    return max(BAND_MIN, min(BAND_MAX, v))


def fmt(v):
    """One decimal place; never writes '-0.0'."""
    text = "%.1f" % round(v + 0.0, 1)
    return "0.0" if text == "-0.0" else text


def seeded(name):
    """A generator seeded from a stable checksum of the name."""
    return random.Random(zlib.crc32(name.encode("ascii")))


# ---------------------------------------------------------------------------
# Indented presets: explicit curves and turbo-drive.
# ---------------------------------------------------------------------------

EXACT_CURVES = {
    "EDM_Bass_Clear_Defined": [
        1.0, 0.5, 0.0, 0.0, -2.5, -3.0, -2.5, 0.5, 1.0, 0.5, 1.5, 2.0,
        1.5, 1.0, 0.5] + [0.0] * 9,
    "EQ_High-Pass_Filter_(Aggressive_Cut)": [
        -30.0, -29.0, -27.0, -25.0, -23.0, -21.0, -19.0, -17.0, -15.0,
        -13.0, -11.0, -9.0, -7.0, -5.0, -3.0, -1.0] + [0.0] * 8,
    "EQ_Flat_Response": [0.0] * 24,
}
# The aggressive low-pass is the mirror image of the aggressive high-pass.
EXACT_CURVES["EQ_Low-Pass_Filter_(Aggressive_Cut)"] = list(
    reversed(EXACT_CURVES["EQ_High-Pass_Filter_(Aggressive_Cut)"]))

# name -> (primitives, turbo-drive)
INDENTED = {
    # --- EDM -------------------------------------------------------------
    "EDM_Bass_Mid_Growl": ([high_pass(28, 6), bell(70, 2.0), bell(700, 4.0, 1.2),
                            bell(2000, 2.0, 1.0), low_pass(10000, 4)], 0.0),
    "EDM_Bass_Sub_Enhancer": ([bell(40, 5.0, 1.6), bell(250, -2.0, 1.2),
                               high_shelf(6000, -2.0)], 0.0),
    "EDM_Bass_Warm_Vintage_Tone": ([low_shelf(100, 3.0), bell(400, 1.0, 1.5),
                                    low_pass(5000, 4)], 0.0),
    "EDM_Buildup_HPF_Sweep_Start": ([high_pass(200, 9)], 0.0),
    "EDM_Clap_Wide_Bright": ([high_pass(150, 8), bell(400, -2.0, 1.2),
                              bell(1000, 1.0, 1.5), high_shelf(6000, 4.0)], 0.0),
    "EDM_Drum_Bus_Punch_Glue": ([bell(60, 3.0, 1.4), bell(350, -2.0, 1.3),
                                 bell(4000, 2.0, 1.5), high_shelf(12000, 1.0)], 0.0),
    "EDM_Harshness_Tamer": ([bell(3500, -4.0, 1.2)], 0.0),
    "EDM_HiHat_Dark_Smooth": ([high_pass(400, 12), bell(6000, -1.5, 1.5),
                               low_pass(9000, 5)], 0.0),
    "EDM_Hi_Hat_Crisp_Clean": ([high_pass(500, 12), bell(2000, -1.0, 1.2),
                                bell(8000, 3.0, 1.2), high_shelf(12000, 2.0)], 0.0),
    "EDM_Hi_Hat_Sizzle_Air": ([high_pass(600, 12), high_shelf(10000, 5.0)], 0.0),
    "EDM_Kick_Click_Body": ([bell(60, 4.0, 1.3), bell(300, -3.0, 1.2),
                             bell(4000, 4.0, 1.0)], 0.0),
    "EDM_Kick_Driven_Impact": ([bell(55, 5.0, 1.4), bell(250, -3.0, 1.2),
                                bell(3000, 3.0, 1.2)], 2.0),
    "EDM_Kick_Mud_Cut": ([high_pass(25, 8), bell(300, -5.0, 1.2)], 0.0),
    "EDM_Kick_Punchy_Attack": ([bell(80, 3.0, 1.3), bell(400, -2.0, 1.2),
                                bell(2500, 3.5, 1.0)], 0.0),
    "EDM_Kick_Sub_Boom": ([bell(45, 5.0, 1.5), bell(200, -1.5, 1.2),
                           low_pass(5000, 4)], 0.0),
    "EDM_Mix_Bus_Bass_Tightener": ([high_pass(25, 12), bell(60, 1.0, 1.0),
                                    bell(200, -2.0, 1.3)], 0.0),
    "EDM_Mix_Bus_Gentle_Polish": ([low_shelf(80, 1.0), bell(3000, -0.5, 1.5),
                                   high_shelf(10000, 1.5)], 0.0),
    "EDM_Riser_LPF_Sweep": ([low_pass(1500, 9)], 0.0),
    "EDM_Sidechain_Helper_(Static_Cut)": ([bell(60, -4.0, 1.5)], 0.0),
    "EDM_Snare_Body_Thump": ([high_pass(80, 10), bell(200, 4.0, 1.2),
                              bell(800, -1.5, 1.2), bell(5000, 1.0, 1.5)], 0.0),
    "EDM_Snare_Bright_Snap": ([high_pass(120, 10), bell(500, -2.0, 1.2),
                               bell(5000, 4.0, 1.2), high_shelf(10000, 2.0)], 0.0),
    "EDM_Synth_Lead_Bright_Cutting": ([high_pass(150, 8), bell(400, -2.0, 1.2),
                                       bell(2500, 4.0, 1.3),
                                       high_shelf(8000, 3.0)], 0.0),
    "EDM_Synth_Lead_Warm_Full": ([low_shelf(150, 2.0), bell(400, 2.0, 1.5),
                                  high_shelf(8000, -2.0)], 0.0),
    "EDM_Synth_Mud_Remover": ([high_pass(40, 6), bell(300, -4.0, 1.5)], 0.0),
    "EDM_Synth_Pad_Wide_Ethereal": ([high_pass(150, 6), bell(500, -2.0, 1.5),
                                     high_shelf(8000, 4.0)], 0.0),
    "EDM_Synth_Pluck_Sharp_Attack": ([high_pass(150, 8), bell(300, -2.0, 1.2),
                                      bell(3000, 4.0, 1.0),
                                      high_shelf(10000, 1.5)], 0.0),
    "EDM_Synth_Screech_Bite": ([high_pass(200, 8), bell(2000, 4.5, 1.0),
                                bell(5000, 3.0, 1.0)], 2.5),
    "EDM_Vocal_Air_Presence": ([high_pass(100, 10), bell(300, -1.5, 1.2),
                                bell(3000, 3.0, 1.3), high_shelf(10000, 4.0)], 0.0),
    "EDM_Vocal_Telephone_FX": ([high_pass(400, 14), bell(1500, 4.0, 1.5),
                                low_pass(3000, 14)], 1.0),

    # --- Hip-hop ---------------------------------------------------------
    "Hip-Hop_-Tight_Lowend_Defined_Mids": ([high_pass(28, 10), bell(70, 2.0, 1.2),
                                            bell(250, -2.5, 1.2),
                                            bell(1500, 2.0, 1.5)], 0.0),
    "Hip-Hop_Agressive_Forward": ([bell(60, 3.0, 1.4), bell(400, -1.0, 1.2),
                                   bell(2500, 4.0, 1.3), high_shelf(8000, 2.0)], 1.5),
    "Hip-Hop_Balanced_Versatile": ([low_shelf(80, 1.5), bell(300, -1.0, 1.2),
                                    bell(3000, 1.0, 1.5),
                                    high_shelf(10000, 1.0)], 0.0),
    "Hip-Hop_Bright_Open": ([low_shelf(60, 1.0), bell(300, -1.0, 1.2),
                             high_shelf(6000, 3.5)], 0.0),
    "Hip-Hop_Crispier_Highs_Snappier_Drums": ([bell(200, 1.0, 1.0),
                                               bell(500, -1.5, 1.2),
                                               bell(4000, 3.0, 1.2),
                                               high_shelf(10000, 2.5)], 0.0),
    "Hip-Hop_Deep_Bass_Clear_vocals": ([low_shelf(70, 4.0), bell(300, -2.0, 1.3),
                                        bell(3000, 2.5, 1.3)], 0.0),
    "Hip-Hop_Enhanced_Clarity_Air": ([bell(400, -1.5, 1.3), bell(3000, 2.0, 1.3),
                                      high_shelf(12000, 3.5)], 0.0),
    "Hip-Hop_Full_Range_Boost": ([low_shelf(80, 3.0), bell(1000, 1.5, 3.0),
                                  high_shelf(8000, 3.0)], 0.0),
    "Hip-Hop_Laid-Back_Groove": ([low_shelf(100, 2.0), bell(500, 0.5, 1.5),
                                  bell(3000, -1.5, 1.5),
                                  high_shelf(10000, -1.5)], 0.0),
    "Hip-Hop_Mid-Bass_Punch": ([bell(100, 4.0, 1.2), bell(400, -1.5, 1.2)], 0.0),
    "Hip-Hop_Muted_Mids_Booming_Bass": ([low_shelf(80, 5.0),
                                         bell(800, -3.0, 2.0)], 0.0),
    "Hip-Hop_Punchy_Kick_Snare": ([bell(60, 3.5, 1.3), bell(350, -2.0, 1.2),
                                   bell(2500, 2.0, 1.0), bell(5000, 2.0, 1.0)], 0.0),
    "Hip-Hop_Reduced_Muddiness": ([bell(300, -4.0, 1.5)], 0.0),
    "Hip-Hop_Rich_Mids_Sparkle": ([bell(800, 2.5, 2.0), high_shelf(10000, 3.0)], 0.0),
    "Hip-Hop_Slightly_Scooped_Mids": ([bell(800, -2.5, 2.0)], 0.0),
    "Hip-Hop_Sub-Bass_Emphasis": ([bell(40, 5.0, 1.5), bell(250, -1.0, 1.2)], 0.0),
    "Hip-Hop_Subtle_Bass_Vocal_Enhancement": ([low_shelf(80, 2.0),
                                               bell(3000, 1.5, 1.5)], 0.0),
    "Hip-Hop_Vocal_Presence_Focused": ([high_pass(40, 4), bell(300, -2.0, 1.3),
                                        bell(3000, 4.0, 1.3)], 0.0),
    "Hip-Hop_Warm_Smooth": ([low_shelf(150, 2.0), bell(4000, -2.0, 1.5),
                             high_shelf(12000, -1.5)], 0.0),
    "Hip-Hop_clean_Defined": ([high_pass(30, 8), bell(300, -2.0, 1.3),
                               bell(2500, 2.0, 1.3), high_shelf(12000, 1.0)], 0.0),
    "pelmoria_hiphop_preset": ([low_shelf(70, 3.0), bell(350, -1.5, 1.3),
                                bell(3000, 2.0, 1.3), high_shelf(10000, 1.5)], 0.0),

    # --- General EQ/Mixing ----------------------------------------------
    "EQ_Additive_EQ_(Gentle_Boost)": ([low_shelf(80, 1.5), bell(1000, 1.0, 2.0),
                                       high_shelf(10000, 2.0)], 0.0),
    "EQ_Airy_(High-End_Shelf_Boost)": ([high_shelf(10000, 5.0)], 0.0),
    "EQ_Bass_Boost": ([low_shelf(120, 5.0)], 0.0),
    "EQ_Clarity_(Upper_Mid_Boost)": ([bell(3000, 4.0, 1.5)], 0.0),
    "EQ_Fullness_)Broad_Low-Mid_Boost)": ([bell(250, 3.5, 2.5)], 0.0),
    "EQ_General_Room_Resonance_Cut": ([bell(160, -3.5, 0.8),
                                       bell(300, -2.0, 0.8)], 0.0),
    "EQ_Loudness_Smile_Curve_(Bass_Treble_Boost)": ([low_shelf(100, 5.0),
                                                     bell(1000, -1.0, 2.0),
                                                     high_shelf(8000, 5.0)], 0.0),
    "EQ_Midrange_Cut_(Scooped)": ([bell(800, -5.0, 2.5)], 0.0),
    "EQ_Remove_Boxiness_(Low-Mid_Cut)": ([bell(400, -4.5, 1.2)], 0.0),
    "EQ_Subtractive_EQ_(Gentle_Cuts)": ([high_pass(25, 4), bell(250, -2.0, 1.2),
                                         bell(3000, -1.5, 1.2),
                                         bell(8000, -1.0, 1.2)], 0.0),
    "EQ_Treble_Boost": ([high_shelf(5000, 5.0)], 0.0),
    "EQ_Vintage_Lo-Fi_(Aggressive_Band-Pass)": ([high_pass(300, 12),
                                                 bell(1000, 3.0, 1.5),
                                                 low_pass(4000, 12)], 1.5),
    "EQ_Vocal_Presence_Boost": ([high_pass(80, 6), bell(3500, 4.0, 1.3)], 0.0),
    "EQ_Vocal_Sibilance_Reduction_(Targeted_Cut)": ([bell(6500, -5.0, 0.8)], 0.0),
    "EQ_Warm_Blanket_(Broad_Low-End_Shelf)": ([low_shelf(250, 4.0, 1.4),
                                               high_shelf(8000, -1.5)], 0.0),

    # --- Pop -------------------------------------------------------------
    "Pop-_Radio_Ready": ([high_pass(30, 8), low_shelf(80, 1.5),
                          bell(300, -1.5, 1.3), bell(3000, 2.5, 1.3),
                          high_shelf(10000, 2.5)], 0.0),
    "Pop_Arena_Pop_(Broad_Boosts)": ([low_shelf(100, 3.0, 1.5),
                                      bell(2000, 2.0, 3.0),
                                      high_shelf(8000, 3.0, 1.5)], 0.0),
    "Pop_Bassline_Definition": ([bell(80, 3.0, 1.3), bell(250, -2.0, 1.2),
                                 bell(900, 2.0, 1.2)], 0.0),
    "Pop_Bright_Energetic": ([low_shelf(60, 1.0), bell(2000, 2.0, 1.5),
                              high_shelf(5000, 3.5)], 0.0),
    "Pop_Clean_Articulate": ([high_pass(40, 6), bell(300, -2.0, 1.3),
                              bell(2500, 2.5, 1.3), high_shelf(12000, 1.0)], 0.0),
    "Pop_Clear_Punchy_(Minimalistic)": ([bell(70, 2.0, 1.3),
                                         bell(3000, 2.0, 1.3)], 0.0),
    "Pop_Club_REady_(Aggressive_Low_High_Boost)": ([low_shelf(80, 5.0),
                                                    bell(500, -1.5, 1.5),
                                                    high_shelf(8000, 5.0)], 1.0),
    "Pop_Dance_Pop_Energy": ([bell(60, 4.0, 1.4), bell(400, -1.5, 1.3),
                              bell(4000, 2.5, 1.3), high_shelf(12000, 2.0)], 0.0),
    "Pop_Enhanced_Stereo_Depth": ([bell(200, 1.0, 1.5), bell(800, -1.5, 1.5),
                                   bell(3000, -1.0, 1.0),
                                   high_shelf(10000, 3.0)], 0.0),
    "Pop_Muted_Mids_(Softer_Vocals_Instruments)": ([bell(1500, -3.5, 2.0)], 0.0),
    "Pop_Punchy_Bass_Crisp_Highs": ([bell(70, 4.0, 1.3), bell(300, -1.5, 1.2),
                                     high_shelf(7000, 3.5)], 0.0),
    "Pop_Reduced_Harshness": ([bell(3500, -3.5, 1.2), high_shelf(12000, 1.0)], 0.0),
    "Pop_Smooth_Balanced": ([low_shelf(100, 1.0), bell(3000, -1.0, 1.5),
                             high_shelf(12000, 1.0)], 0.0),
    "Pop_Sweetend_Highs": ([bell(4000, -1.0, 1.0), high_shelf(8000, 3.0),
                            bell(12000, 1.0, 1.0)], 0.0),
    "Pop_Vocal_Forward": ([high_pass(60, 6), bell(300, -2.0, 1.3),
                           bell(2500, 3.5, 1.5)], 0.0),
    "Pop_Warm_Full": ([low_shelf(150, 3.0), bell(400, 1.0, 1.5),
                       high_shelf(8000, -1.5)], 0.0),
    "Pop_Wider_Stereo_Image_(Subtle_Boosts)": ([bell(150, 1.0, 1.5),
                                                bell(5000, 1.0, 1.5),
                                                high_shelf(10000, 2.0)], 0.0),
    "pelmoria_pop_preset_fixed": ([low_shelf(80, 2.0), bell(350, -1.5, 1.3),
                                   bell(3000, 2.0, 1.3),
                                   high_shelf(10000, 2.5)], 0.0),
    # A plain test curve; its last band and turbo-drive carry no value.
    "test": ([bell(1000, 3.0, 2.0)], 0.0),

    # --- Rock ------------------------------------------------------------
    "Rock_Dynamic_and_Open": ([low_shelf(80, 1.5), bell(400, -1.5, 1.3),
                               high_shelf(8000, 3.0)], 0.0),
    "Rock_Punchier_Drums_Vocals": ([bell(70, 3.0, 1.3), bell(400, -2.0, 1.2),
                                    bell(3000, 3.0, 1.3),
                                    high_shelf(10000, 1.0)], 0.0),
    "Rock_Subtle_liveness": ([bell(250, -1.0, 1.2), bell(2000, 1.0, 2.0),
                              high_shelf(6000, 1.5)], 0.0),
    "Rock_Tight_Lowend": ([high_pass(40, 10), bell(90, 2.0, 1.2),
                           bell(250, -2.5, 1.2)], 0.0),
    "Rock_aggressive_guitars": ([high_pass(80, 8), bell(500, -2.0, 1.2),
                                 bell(2000, 4.0, 1.2), bell(4000, 2.0, 1.0)], 2.0),
    "Rock_bass_forward": ([low_shelf(120, 4.0), bell(800, 1.5, 1.5)], 0.0),
    "Rock_brighter_guitars": ([bell(300, -1.0, 1.2), bell(3000, 3.0, 1.3),
                               high_shelf(8000, 2.5)], 0.0),
    "Rock_classic_rock": ([bell(100, 1.5, 1.3), bell(800, 2.0, 2.0),
                           high_shelf(12000, -1.5)], 0.0),
    "Rock_de-harsh": ([bell(3000, -4.0, 1.2)], 0.0),
    "Rock_drum_focus": ([bell(60, 3.0, 1.3), bell(400, -2.0, 1.2),
                         bell(5000, 3.0, 1.3)], 0.0),
    "Rock_fuller_bass_and_kick": ([high_pass(25, 6), low_shelf(100, 4.0),
                                   bell(300, -1.0, 1.2)], 0.0),
    "Rock_live_energy": ([low_shelf(80, 2.0), bell(2000, 2.5, 2.0),
                          high_shelf(10000, 2.0)], 1.0),
    "Rock_modern_clarity": ([high_pass(30, 8), bell(350, -2.5, 1.3),
                             bell(3000, 2.0, 1.3), high_shelf(12000, 3.0)], 0.0),
    "Rock_more_presence": ([bell(3500, 4.0, 1.5)], 0.0),
    "Rock_powerful_low_end": ([low_shelf(90, 5.0), bell(300, -1.5, 1.2)], 1.0),
    "Rock_radio_ready": ([high_pass(40, 8), bell(300, -1.5, 1.3),
                          bell(3000, 3.0, 1.3), high_shelf(10000, 2.0)], 0.0),
    "Rock_reduced_harshness": ([bell(4000, -3.5, 1.5), high_shelf(12000, 1.0)], 0.0),
    "Rock_slightly_warmer": ([low_shelf(200, 1.5), high_shelf(8000, -1.0)], 0.0),
    "Rock_vocal_presence": ([high_pass(60, 6), bell(400, -1.5, 1.2),
                             bell(3000, 3.5, 1.3)], 0.0),
    "Rock_warm_vintage": ([low_shelf(150, 2.5), bell(3000, -1.0, 1.5),
                           low_pass(9000, 5)], 0.0),
}


def rock_base(low=2.0, cut_fc=400.0, cut=-2.0, pres_fc=2500.0, pres=3.0, air=1.5):
    """The house rock curve that the pelmoria_rock_* presets build on."""
    return [high_pass(35, 6), bell(100, low, 1.3), bell(cut_fc, cut, 1.3),
            bell(pres_fc, pres, 1.3), high_shelf(10000, air)]


INDENTED["pelmoria_rock_preset"] = (rock_base(), 0.0)


def rock_variant(n):
    """Variant n of the house rock curve: its own low, mid, presence, air."""
    rng = seeded("pelmoria_rock_variant_%d" % n)
    low = 2.0 + rng.uniform(-1.5, 2.0)
    cut_fc = 400.0 * 2.0 ** rng.uniform(-0.6, 0.6)
    cut = -2.0 + rng.uniform(-1.5, 1.5)
    pres_fc = 2500.0 * 2.0 ** rng.uniform(-0.5, 0.7)
    pres = 3.0 + rng.uniform(-1.5, 1.5)
    air = 1.5 + rng.uniform(-1.5, 2.0)
    drive = (0.0, 0.0, 0.0, 1.0)[rng.randrange(4)]
    return rock_base(low, cut_fc, cut, pres_fc, pres, air), drive


for _n in range(1, 21):
    INDENTED["pelmoria_rock_variant_%d" % _n] = rock_variant(_n)


# ---------------------------------------------------------------------------
# Numbered families: one curve per family, varied per member.
# ---------------------------------------------------------------------------

# The first FX_Peak_Sweep member; the others sweep this peak upwards.
PEAK_SWEEP_FIRST = [
    -2.8, -2.1, -1.3, -1.0, -0.5, -0.2, 0.4, 1.1, 1.6, 2.0, 2.5, 3.0,
    3.5, 3.2, 3.3, 2.6, 2.0, 1.4, 0.7, 0.8, 0.1, -0.2, -0.7, -1.4]


def family_curve(prefix, gain, shift):
    """The family's curve; gain scales every primitive's level, shift moves
    every corner/centre frequency by that many octaves."""
    s = 2.0 ** shift
    g = gain
    curves = {
        "Hi_Air_Shelf": [high_shelf(10000 * s, 4.0 * g), bell(4000 * s, 0.8 * g, 1.5),
                         high_pass(25, 6)],
        "Kick_Clean_Punch": [high_pass(25, 10), bell(60 * s, 3.0 * g, 1.3),
                             bell(300 * s, -3.0 * g, 1.2), bell(3500 * s, 2.0 * g, 1.0),
                             low_pass(12000, 4)],
        "Pad_Smooth_Tilt": [high_pass(35, 6), tilt(1000 * s, -0.5 * g),
                            bell(3000 * s, -1.0 * g, 1.2)],
        "Sub_Bass_Pillar": [bell(45 * s, 4.5 * g, 1.4), bell(250 * s, -2.0 * g, 1.2),
                            high_shelf(4000 * s, -3.0 * g)],
        "Transient_Snap_Curve": [bell(80 * s, 1.5 * g, 1.2), bell(200 * s, -1.5 * g, 1.0),
                                 bell(4000 * s, 3.0 * g, 1.2), high_shelf(12000, 1.0 * g)],
        "808_Anchor": [high_pass(22, 8), bell(50 * s, 4.5 * g, 1.4),
                       bell(400 * s, -2.0 * g, 1.2), high_shelf(6000, -1.0 * g)],
        "Boom_Bap_Snare": [high_pass(80, 10), bell(200 * s, 3.0 * g, 1.2),
                           bell(800 * s, -2.0 * g, 1.2), bell(5000 * s, 3.0 * g, 1.2)],
        "Drill_Vox_Scoop": [high_pass(100 * s, 8), bell(400 * s, -3.0 * g, 1.3),
                            bell(3000 * s, 3.0 * g, 1.3), high_shelf(10000, 2.0 * g)],
        "Kick_Cleaner": [bell(60 * s, 2.0 * g, 1.3), bell(350 * s, -4.0 * g, 1.3),
                         bell(2500 * s, 1.5 * g, 1.2), high_shelf(10000, -2.0 * g)],
        "Lo-Fi_Sampler_Dip": [high_pass(60 * s, 4), bell(250 * s, 1.5 * g, 1.5),
                              bell(2500 * s, -2.0 * g, 1.5), low_pass(5000 * s, 6)],
        "Trap_Vocal_Lift": [high_pass(120 * s, 10), bell(300 * s, -2.0 * g, 1.2),
                            bell(4000 * s, 3.0 * g, 1.3), high_shelf(12000, 3.0 * g)],
        "Master_Clean_Shelf": [high_pass(20, 6), low_shelf(80 * s, 1.5 * g),
                               high_shelf(10000 * s, 1.5 * g)],
        "Mastering_Tilt_Warm": [tilt(1000 * s, -0.35 * g), high_pass(20, 6)],
        "NS10_Emulation_Dip": [high_pass(80 * s, 6), bell(1300 * s, 2.5 * g, 1.5),
                               high_shelf(10000 * s, -2.0 * g)],
        "Reference_Loudness_EQ": [low_shelf(80 * s, 4.0 * g), bell(3000 * s, -1.0 * g, 1.5),
                                  high_shelf(10000 * s, 3.0 * g)],
        "Surgical_De-Harsh": [bell(3500 * s, -5.0 * g, 0.6), bell(5500 * s, -1.0 * g, 0.8)],
        "Triple_Notch_Cutter": [notch(120 * s, 6.0 * g), notch(1000 * s, 5.0 * g),
                                notch(4400 * s, 6.0 * g)],
        "Acoustic_Body_Boost": [high_pass(50, 6), bell(200 * s, 3.0 * g, 1.3),
                                bell(600 * s, -1.0 * g, 1.2), high_shelf(8000, 1.5 * g)],
        "Bass_Clean_Sculpt": [high_pass(30, 10), bell(80 * s, 3.0 * g, 1.3),
                              bell(250 * s, -2.5 * g, 1.2), bell(800 * s, 1.5 * g, 1.2),
                              low_pass(6000 * s, 5)],
        "Gloss_Master_Bump": [bell(100 * s, 1.0 * g, 1.5), bell(12000 * s, 3.0 * g, 2.5)],
        "Mix_Prep_Tilt": [high_pass(25, 6), tilt(1000 * s, 0.3 * g)],
        "Pop_Vox_Bright_Tilt": [high_pass(100 * s, 8), bell(300 * s, -1.5 * g, 1.2),
                                tilt(1000 * s, 0.5 * g, 4.0)],
        "Vocal_Air_Polish": [high_pass(90 * s, 8), bell(7000 * s, -1.5 * g, 0.8),
                             high_shelf(12000 * s, 4.0 * g)],
        "Amp_Warmth_Scoop": [bell(120 * s, 2.0 * g, 1.3), bell(600 * s, -3.0 * g, 1.5),
                             bell(3000 * s, 1.0 * g, 1.2), low_pass(10000, 6)],
        "Cab_Mic_High_Cut": [high_pass(80 * s, 8), bell(2000 * s, 1.0 * g, 1.2),
                             low_pass(7000 * s, 10)],
        "Drum_Bus_Opener": [low_shelf(60 * s, 2.0 * g), bell(400 * s, -2.0 * g, 1.3),
                            high_shelf(8000 * s, 3.0 * g)],
        "Guitar_Presence_Boost": [high_pass(90 * s, 8), bell(250 * s, -1.5 * g, 1.2),
                                  bell(3000 * s, 4.0 * g, 1.3), low_pass(12000, 5)],
        "Snare_Crack_Enhancer": [high_pass(90 * s, 10), bell(200 * s, 2.0 * g, 1.2),
                                 bell(500 * s, -2.0 * g, 1.2), bell(5000 * s, 4.0 * g, 1.2)],
        "Vocal_Edge_Boost": [high_pass(100 * s, 8), bell(400 * s, -1.5 * g, 1.2),
                             bell(2500 * s, 3.5 * g, 1.3), high_shelf(10000, 1.5 * g)],
    }
    return render(curves[prefix])


def _interp(values, pos):
    """Linear interpolation between bands; holds the end values."""
    if pos <= 0.0:
        return values[0]
    if pos >= len(values) - 1:
        return values[-1]
    i = int(math.floor(pos))
    frac = pos - i
    return values[i] * (1.0 - frac) + values[i + 1] * frac


def family_member(prefix, index, count):
    """Band values (unrounded) of member `index` (0-based) of a family."""
    name_rng = seeded(prefix)
    if prefix == "FX_Peak_Sweep":
        # Each member moves the first member's curve a quarter band upwards.
        shift = 0.25 * index
        curve = [_interp(PEAK_SWEEP_FIRST, k - shift) for k in range(NUM_BANDS)]
        if index == 0:
            return curve
        noise_amp = 0.1
    else:
        # A family-wide sweep of level and frequency from first to last member.
        gain_span = name_rng.uniform(0.12, 0.25) * name_rng.choice((-1.0, 1.0))
        shift_span = name_rng.uniform(0.2, 0.4) * name_rng.choice((-1.0, 1.0))
        if prefix == "Triple_Notch_Cutter":
            shift_span *= 0.3  # narrow notches: keep them near their bands
        t = index / (count - 1) - 0.5
        curve = family_curve(prefix, 1.0 + gain_span * t, shift_span * t)
        noise_amp = 0.12
    member_rng = seeded("%s/%d" % (prefix, index))
    return [v + member_rng.uniform(-noise_amp, noise_amp) for v in curve]


# ---------------------------------------------------------------------------
# Document writers.
# ---------------------------------------------------------------------------

def indented_document(values, drive, valueless=()):
    """Declaration, root, 25 two-space-indented PARAM lines, closing root."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<Pelmoria>"]
    entries = [("band-level-%02d" % (k + 1), values[k]) for k in range(NUM_BANDS)]
    entries.append(("turbo-drive", drive))
    for pid, v in entries:
        if pid in valueless:
            lines.append('  <PARAM id="%s"/>' % pid)
        else:
            lines.append('  <PARAM id="%s" value="%s"/>' % (pid, fmt(v)))
    lines.append("</Pelmoria>")
    return "\n".join(lines) + "\n"


def single_line_document(values):
    """Root, inert <Parameters> block with unpadded IDs, then padded IDs."""
    n = len(values)
    inner = "".join('<PARAM id="band-level-%d" value="%s" />' % (k + 1, fmt(values[k]))
                    for k in range(n))
    outer = "".join('<PARAM id="band-level-%02d" value="%s" />' % (k + 1, fmt(values[k]))
                    for k in range(n))
    return "<Pelmoria><Parameters>" + inner + "</Parameters>" + outer + "</Pelmoria>"


# ---------------------------------------------------------------------------
# Catalogue expansion and checks.
# ---------------------------------------------------------------------------

def expand(table):
    """[(name, kind, family prefix or None, member index, family count)]."""
    out = []
    for seg in CATALOGUE[table]:
        if seg[0] == "list":
            out.extend((name, "indented", None, 0, 0) for name in seg[1])
        else:
            _, prefix, first, last, count = seg
            numbers = list(range(first, last + 1, 6))
            assert len(numbers) == count and numbers[-1] == last, prefix
            out.extend(("%s_%03d" % (prefix, num), "single", prefix, i, count)
                       for i, num in enumerate(numbers))
    return out


def identifier(file_name):
    """The resource identifier that the build derives from a file name."""
    s = file_name.replace(" ", "_").replace(".", "_")
    s = "".join(c for c in s if (c.isascii() and c.isalnum()) or c == "_")
    return "_" + s if s[:1].isdigit() else s


def name_hash(ident):
    h = 0
    for b in ident.encode("utf-8"):
        if b >= 128:
            b -= 256
        h = (h * 31 + b) & 0xFFFFFFFF
    return h


def check_catalogue(entries):
    total = 0
    program_of = {}
    for table in TABLES:
        names = [e[0] for e in entries[table]]
        assert len(names) == TABLE_COUNTS[table], (table, len(names))
        assert len(set(names)) == len(names), table
        files = [n + ".xml" for n in names]
        # Program order is plain byte order of the file names.
        assert sorted(files, key=lambda s: s.encode("ascii")) == files, table
        assert sorted(files) == files, table
        idents = [identifier(f) for f in files]
        assert len(set(idents)) == len(idents), table
        assert len(set(name_hash(i) for i in idents)) == len(idents), table
        for i, n in enumerate(names):
            assert n not in program_of, n
            program_of[n] = TABLE_STARTS[table] + i
        total += len(names)
    assert total == TOTAL
    starts = [0]
    for table in TABLES[:-1]:
        starts.append(starts[-1] + TABLE_COUNTS[table])
    assert starts == [TABLE_STARTS[t] for t in TABLES]

    expect = {
        "EDM_Bass_Clear_Defined": 0,
        "EDM_Vocal_Telephone_FX": 29,
        "FX_Peak_Sweep_006": 30,
        "FX_Peak_Sweep_096": 45,
        "Hi_Air_Shelf_003": 46,
        "Transient_Snap_Curve_098": 129,
        "808_Anchor_002": 130,
        "Hip-Hop_-Tight_Lowend_Defined_Mids": 180,
        "Hip-Hop_clean_Defined": 199,
        "pelmoria_hiphop_preset": 250,
        "pelmoria_rock_variant_20": 260,
        "EQ_Additive_EQ_(Gentle_Boost)": 261,
        "EQ_High-Pass_Filter_(Aggressive_Cut)": 268,
        "EQ_Warm_Blanket_(Broad_Low-End_Shelf)": 278,
        "Master_Clean_Shelf_005": 279,
        "Mastering_Tilt_Warm_002": 295,
        "Triple_Notch_Cutter_006": 363,
        "Triple_Notch_Cutter_096": 378,
        "Acoustic_Body_Boost_003": 379,
        "Pop-_Radio_Ready": 445,
        "Pop_Vocal_Forward": 459,
        "Pop_Vox_Bright_Tilt_004": 460,
        "Pop_Warm_Full": 477,
        "Vocal_Air_Polish_097": 495,
        "pelmoria_pop_preset_fixed": 496,
        "test": 497,
        "Amp_Warmth_Scoop_003": 498,
        "Rock_Dynamic_and_Open": 564,
        "Rock_warm_vintage": 583,
        "pelmoria_rock_preset": 618,
        "pelmoria_rock_variant_10": 620,
        "pelmoria_rock_variant_9": 628,
    }
    for name, program in expect.items():
        assert program_of[name] == program, (name, program_of[name], program)

    kinds = [e[1] for t in TABLES for e in entries[t]]
    assert kinds.count("indented") == 129 and kinds.count("single") == 500


def build_document(entry):
    """(bytes, band values as written) for one catalogue entry."""
    name, kind, prefix, index, count = entry
    if kind == "single":
        values = [clamp_band(v) for v in family_member(prefix, index, count)]
        if prefix == "Triple_Notch_Cutter":
            values = values[:23]
        return single_line_document(values).encode("ascii"), values, None
    if name in EXACT_CURVES:
        values, drive = list(EXACT_CURVES[name]), 0.0
    else:
        prims, drive = INDENTED[name]
        values = [clamp_band(v) for v in render(prims)]
    valueless = ("band-level-24", "turbo-drive") if name == "test" else ()
    doc = indented_document(values, drive, valueless)
    return doc.encode("ascii"), values, drive


def verify_document(name, kind, prefix, data):
    if kind == "indented":
        text = data.decode("ascii")
        lines = text.split("\n")
        assert text.endswith("</Pelmoria>\n") and "\r" not in text, name
        assert len(lines) == 29 and lines[-1] == "", name
        assert lines[0] == '<?xml version="1.0" encoding="UTF-8"?>', name
        assert lines[1] == "<Pelmoria>" and lines[27] == "</Pelmoria>", name
        assert all(l.startswith('  <PARAM id="') and l.endswith('"/>')
                   for l in lines[2:27]), name
    else:
        assert b"\n" not in data and not data.startswith(b"<?xml"), name
    root = ET.fromstring(data)
    assert root.tag == "Pelmoria" and not root.attrib, name
    n = 23 if prefix == "Triple_Notch_Cutter" else 24
    if kind == "indented":
        ids = [c.get("id") for c in root]
        assert ids == ["band-level-%02d" % (k + 1) for k in range(24)] + ["turbo-drive"]
        for c in root:
            v = c.get("value")
            if v is None:
                assert name == "test" and c.get("id") in ("band-level-24", "turbo-drive")
                continue
            x = float(v)
            if c.get("id") == "turbo-drive":
                assert 0.0 <= x <= DRIVE_MAX, name
            else:
                assert BAND_MIN <= x <= BAND_MAX, name
    else:
        children = list(root)
        assert children[0].tag == "Parameters" and len(children) == n + 1, name
        inner = [(c.get("id"), c.get("value")) for c in children[0]]
        outer = [(c.get("id"), c.get("value")) for c in children[1:]]
        assert [i for i, _ in inner] == ["band-level-%d" % (k + 1) for k in range(n)]
        assert [i for i, _ in outer] == ["band-level-%02d" % (k + 1) for k in range(n)]
        assert [v for _, v in inner] == [v for _, v in outer], name
        assert all(BAND_MIN <= float(v) <= BAND_MAX for _, v in outer), name
    assert 1000 <= len(data) <= 2048, (name, len(data))


def check_exact(docs):
    def band_values(data):
        root = ET.fromstring(data)
        return {c.get("id"): c.get("value") for c in root if c.tag == "PARAM"}

    v = band_values(docs["EDM_Bass_Clear_Defined"])
    assert [v["band-level-%02d" % k] for k in range(1, 25)] == [
        "1.0", "0.5", "0.0", "0.0", "-2.5", "-3.0", "-2.5", "0.5", "1.0", "0.5",
        "1.5", "2.0", "1.5", "1.0", "0.5"] + ["0.0"] * 9
    assert v["turbo-drive"] == "0.0"
    v = band_values(docs["EQ_High-Pass_Filter_(Aggressive_Cut)"])
    assert [v["band-level-%02d" % k] for k in range(1, 25)] == [
        "-30.0", "-29.0", "-27.0", "-25.0", "-23.0", "-21.0", "-19.0", "-17.0",
        "-15.0", "-13.0", "-11.0", "-9.0", "-7.0", "-5.0", "-3.0", "-1.0"] + ["0.0"] * 8
    assert v["turbo-drive"] == "0.0"
    v = band_values(docs["FX_Peak_Sweep_006"])
    assert [v["band-level-%02d" % k] for k in range(1, 25)] == [
        fmt(x) for x in PEAK_SWEEP_FIRST]
    root = ET.fromstring(docs["FX_Peak_Sweep_006"])
    assert [c.get("value") for c in root[0]] == [fmt(x) for x in PEAK_SWEEP_FIRST]
    assert "turbo-drive" not in v
    assert b'<PARAM id="band-level-24"/>' in docs["test"]
    assert b'<PARAM id="turbo-drive"/>' in docs["test"]
    for num in range(6, 97, 6):
        assert b"band-level-24" not in docs["Triple_Notch_Cutter_%03d" % num]
    assert docs["EQ_Flat_Response"].count(b'value="0.0"') == 25


def check_family_smoothness(entries, written):
    """Neighbouring family members stay within a few tenths of a dB."""
    worst = 0.0
    for table in TABLES:
        prev = None
        for name, kind, prefix, index, _ in entries[table]:
            if kind != "single":
                prev = None
                continue
            vals = written[name]
            if prev is not None and prev[0] == prefix:
                d = max(abs(a - b) for a, b in zip(vals, prev[1]))
                worst = max(worst, d)
            prev = (prefix, vals)
    assert worst <= 0.8, worst
    return worst


def main():
    assert sorted(CATALOGUE) == sorted(TABLES), ("the catalogue's tables are not those of Styles.h", sorted(CATALOGUE))
    entries = {t: expand(t) for t in TABLES}
    check_catalogue(entries)

    docs = {}
    written = {}
    for table in TABLES:
        out_dir = os.path.join(OUT_ROOT, table)
        os.makedirs(out_dir, exist_ok=True)
        wanted = set()
        for entry in entries[table]:
            name, kind, prefix = entry[0], entry[1], entry[2]
            data, values, _ = build_document(entry)
            verify_document(name, kind, prefix, data)
            file_name = name + ".xml"
            wanted.add(file_name)
            with open(os.path.join(out_dir, file_name), "wb") as fh:
                fh.write(data)
            docs[name] = data
            written[name] = [round(v, 1) for v in values]
        # Remove documents that are no longer part of the catalogue.
        for stale in sorted(os.listdir(out_dir)):
            if stale.endswith(".xml") and stale not in wanted:
                os.remove(os.path.join(out_dir, stale))
        on_disk = sorted(f for f in os.listdir(out_dir) if f.endswith(".xml"))
        assert len(on_disk) == TABLE_COUNTS[table], (table, len(on_disk))

    check_exact(docs)
    worst = check_family_smoothness(entries, written)

    for table in TABLES:
        print("%-6s %3d documents -> %s" % (
            table, TABLE_COUNTS[table], os.path.relpath(os.path.join(OUT_ROOT, table), REPO)))
    print("total  %d documents (largest step between family neighbours: %.1f dB)"
          % (sum(TABLE_COUNTS.values()), worst))
    return 0


if __name__ == "__main__":
    sys.exit(main())
