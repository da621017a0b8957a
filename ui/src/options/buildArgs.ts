// The scrcpy arguments of a session, built from a device's effective options. The steps mirror the
// core's builder (src/options/scrcpy_args.cpp) one for one, so both give a device the same arguments;
// where the two read values differently, the case table tests/data/option_cases.json names it.

import { getOwn, type OptionsObject } from "./json";
import {
  builtinOptionValue,
  deviceEffectiveOptions,
  overrideEntry,
  overrideRefs as entryOverrideRefs,
  type OptionConfig,
} from "./optionModel";
import { validateOptions, type OptionErrors } from "./validate";
import { formatOptionNumber, isOptionSpace, isSwitchOn, optionNumber, optionValueText } from "./values";

// One scrcpy argument and the option it came from.
export interface ArgItem {
  text: string;
  ref: string;
}

export type InvalidRefs = ReadonlySet<string> | Readonly<OptionErrors>;

const CUSTOM_ARGS_REF = "advanced.customArgs";

// Collects argument items from the options, leaving out every option whose reference is invalid.
class ItemCollector {
  readonly items: ArgItem[] = [];

  constructor(
    private readonly options: unknown,
    private readonly invalid: InvalidRefs,
  ) {}

  isInvalid(ref: string): boolean {
    return this.invalid instanceof Set ? this.invalid.has(ref) : Object.prototype.hasOwnProperty.call(this.invalid, ref);
  }

  value(ref: string): unknown {
    const dot = ref.indexOf(".");
    return getOwn(getOwn(this.options, ref.slice(0, dot)), ref.slice(dot + 1));
  }

  text(ref: string): string {
    return optionValueText(this.value(ref));
  }

  number(ref: string): number {
    return optionNumber(this.value(ref));
  }

  isOn(ref: string): boolean {
    return isSwitchOn(this.value(ref));
  }

  add(ref: string, text: string): void {
    if (!this.isInvalid(ref)) this.items.push({ text, ref });
  }

  addText(ref: string, prefix: string, when = true): void {
    if (!when || this.isInvalid(ref)) return;
    const text = this.text(ref);
    if (text !== "") this.add(ref, prefix + text);
  }

  // Leaves out the built-in default, which scrcpy applies by itself.
  addTextUnlessBuiltin(ref: string, prefix: string): void {
    if (this.isInvalid(ref)) return;
    const text = this.text(ref);
    if (text !== "" && text !== builtinOptionValue(ref)) this.add(ref, prefix + text);
  }

  addNumber(ref: string, prefix: string, suffix = "", when = true): void {
    if (!when || this.isInvalid(ref)) return;
    const number = this.number(ref);
    if (number > 0) this.add(ref, prefix + formatOptionNumber(number) + suffix);
  }

  addNumberUnlessBuiltin(ref: string, prefix: string): void {
    if (this.isInvalid(ref)) return;
    const number = this.number(ref);
    if (number > 0 && number !== builtinOptionValue(ref)) this.add(ref, prefix + formatOptionNumber(number));
  }

  addSwitch(ref: string, flag: string, when = true): void {
    if (when && this.isOn(ref)) this.add(ref, flag);
  }
}

function collectVideo(c: ItemCollector, flex: boolean): void {
  c.addText("video.videoCodec", "--video-codec=");
  c.addText("video.videoEncoder", "--video-encoder=");
  const hwdec = c.text("video.hwdec");
  c.addText("video.hwdec", "--hwdec=", hwdec === "disabled" || !c.isOn("record.noWindow"));
  c.addNumber("video.bitrate", "-b ", "M");
  c.addNumber("video.maxSize", "-m ");
  c.addNumber("video.maxFps", "--max-fps=");
  c.addText("video.crop", "--crop=", !flex);
  c.addTextUnlessBuiltin("video.angle", "--angle=");
  c.addTextUnlessBuiltin("video.renderFit", "--render-fit=");
  c.addNumber("video.videoBuffer", "--video-buffer=");
}

// The new display's "resolution/density", leaving out only the part that is invalid.
function newDisplayValue(c: ItemCollector): string {
  const resolution = c.isInvalid("source.newDisplayRes") ? "" : c.text("source.newDisplayRes");
  const density = c.isInvalid("source.newDisplayDpi") ? "" : c.text("source.newDisplayDpi");
  return density === "" ? resolution : `${resolution}/${density}`;
}

function collectSource(c: ItemCollector, camera: boolean, flex: boolean): void {
  if (camera) {
    c.add("source.videoSource", "--video-source=camera");
    c.addText("source.cameraFacing", "--camera-facing=");
    c.addText("source.cameraSize", "--camera-size=");
    c.addNumber("source.cameraFps", "--camera-fps=");
    const zoom = c.number("source.cameraZoom");
    c.addNumber("source.cameraZoom", "--camera-zoom=", "", zoom !== 1);
    c.addSwitch("source.cameraTorch", "--camera-torch");
  } else if (flex || c.text("source.displayMode") === "new") {
    const display = newDisplayValue(c);
    c.add("source.displayMode", display === "" ? "--new-display" : `--new-display=${display}`);
    c.addSwitch("source.noVdDestroy", "--no-vd-destroy-content");
    if (flex) c.add("source.displayMode", "--flex-display");
  } else {
    c.addNumber("source.displayId", "--display-id=");
  }
}

function collectAudio(c: ItemCollector): void {
  if (c.isOn("audio.audioOff")) {
    c.add("audio.audioOff", "--no-audio");
    return;
  }
  c.addTextUnlessBuiltin("audio.audioSource", "--audio-source=");
  c.addTextUnlessBuiltin("audio.audioCodec", "--audio-codec=");
  c.addText("audio.audioEncoder", "--audio-encoder=");
  c.addSwitch("audio.audioDup", "--audio-dup");
  c.addNumber("audio.audioBitrate", "--audio-bit-rate=", "K");
  c.addNumberUnlessBuiltin("audio.audioBuffer", "--audio-buffer=");
  c.addNumberUnlessBuiltin("audio.audioOutBuffer", "--audio-output-buffer=");
}

function joinedShortMods(c: ItemCollector): string {
  const value = c.value("control.shortMod");
  if (!Array.isArray(value)) return "";
  return value
    .map((element) => optionValueText(element))
    .filter((mod) => mod !== "")
    .join(",");
}

function collectControl(c: ItemCollector, camera: boolean, flex: boolean): void {
  c.addSwitch("control.noControl", "--no-control", !flex);
  c.addTextUnlessBuiltin("control.keyboard", "--keyboard=");
  c.addSwitch("control.noKeyRepeat", "--no-key-repeat");
  c.addTextUnlessBuiltin("control.mouse", "--mouse=");
  c.addTextUnlessBuiltin("control.gamepad", "--gamepad=");
  if (!c.isInvalid("control.shortMod")) {
    const mods = joinedShortMods(c);
    if (mods !== "") c.add("control.shortMod", `--shortcut-mod=${mods}`);
  }
  c.addSwitch("control.showTouches", "--show-touches");
  c.addSwitch("control.turnScreenOff", "--turn-screen-off", !camera);
  c.addNumber("control.screenOffTimeout", "--screen-off-timeout=");
  c.addSwitch("control.stayAwake", "--stay-awake");
  c.addSwitch("control.keepActive", "--keep-active");
  c.addSwitch("control.powerOffOnClose", "--power-off-on-close");
  c.addSwitch("control.clipboardOff", "--no-clipboard-autosync");
}

function collectRecord(c: ItemCollector): void {
  if (c.isOn("record.recordOn")) {
    c.addText("record.recordPath", "--record=");
    c.addText("record.recordFormat", "--record-format=");
  }
  c.addTextUnlessBuiltin("record.recordOrientation", "--record-orientation=");
  c.addSwitch("record.noWindow", "--no-window");
  c.addNumber("record.timeLimit", "--time-limit=");
  c.addTextUnlessBuiltin("record.pauseOnExit", "--pause-on-exit=");
}

function collectWindow(c: ItemCollector, flex: boolean): void {
  c.addText("window.windowTitle", "--window-title=");
  c.addSwitch("window.borderless", "--window-borderless");
  c.addSwitch("window.fullscreen", "--fullscreen");
  c.addSwitch("window.alwaysOnTop", "--always-on-top");
  c.addSwitch("window.aspectLockOff", "--no-window-aspect-ratio-lock");
  c.addTextUnlessBuiltin("window.bgColor", "--background-color=");
  c.addNumber("window.windowWidth", "--window-width=", "", !flex);
  c.addNumber("window.windowHeight", "--window-height=", "", !flex);
  c.addNumber("window.windowX", "--window-x=");
  c.addNumber("window.windowY", "--window-y=");
}

function collectAdvanced(c: ItemCollector): void {
  c.addTextUnlessBuiltin("advanced.verbosity", "--verbosity=");
  c.addSwitch("advanced.printFps", "--print-fps");
  c.addSwitch("advanced.cleanupOff", "--no-cleanup");
  c.addTextUnlessBuiltin("advanced.port", "--port=");
  c.addTextUnlessBuiltin("advanced.tunnelHost", "--tunnel-host=");
  if (!c.isInvalid(CUSTOM_ARGS_REF)) {
    for (const token of splitCustomArgs(c.text(CUSTOM_ARGS_REF))) c.add(CUSTOM_ARGS_REF, token);
  }
}

// Splits the user's extra arguments at white space. Single or double quotes group text (blanks and the
// other quote kind included) into one token and may make an empty one; there are no escapes, and a
// quote left open runs to the end. Every token becomes exactly one argument: no shell reads them.
export function splitCustomArgs(text: string): string[] {
  const tokens: string[] = [];
  let token = "";
  let quoted = false;
  let openQuote: string | null = null;
  const endToken = () => {
    if (token !== "" || quoted) tokens.push(token);
    token = "";
    quoted = false;
  };
  for (const character of text) {
    if (openQuote !== null) {
      if (character === openQuote) openQuote = null;
      else token += character;
    } else if (character === '"' || character === "'") {
      openQuote = character;
      quoted = true;
    } else if (isOptionSpace(character)) {
      endToken();
    } else {
      token += character;
    }
  }
  endToken();
  return tokens;
}

function isAsciiLetter(character: string | undefined): boolean {
  return character !== undefined && /^[A-Za-z]$/.test(character);
}

// The flag an argument sets, for finding two arguments that set the same thing: the first word up to
// its "=", when it is "-" or "--" followed by an ASCII letter; "-b" stands for "--video-bit-rate" and
// "-m" for "--max-size". Null for any other text.
export function normalizeFlagName(text: string): string | null {
  const word = text.trim().split(/\s/, 1)[0] ?? "";
  const shortFlag = word[0] === "-" && isAsciiLetter(word[1]);
  const longFlag = word.startsWith("--") && isAsciiLetter(word[2]);
  if (!shortFlag && !longFlag) return null;
  const equals = word.indexOf("=");
  const name = equals === -1 ? word : word.slice(0, equals);
  if (name === "-b") return "--video-bit-rate";
  if (name === "-m") return "--max-size";
  return name;
}

// The texts of the items, in order, without those that set a flag that an item of a device override
// sets too, so that the device's own choice wins over the configured defaults. A dropped custom flag
// takes its value with it (the next custom token when it names no flag). Without override references
// every item stays.
export function dedupeOverrideFlags(items: readonly ArgItem[], overrideRefs: ReadonlySet<string>): string[] {
  if (overrideRefs.size === 0) return items.map((item) => item.text);
  const flags = items.map((item) => normalizeFlagName(item.text));
  const winningFlags = new Set<string>();
  items.forEach((item, i) => {
    const flag = flags[i];
    if (flag != null && overrideRefs.has(item.ref)) winningFlags.add(flag);
  });

  const texts: string[] = [];
  for (let i = 0; i < items.length; i++) {
    const item = items[i]!;
    const flag = flags[i];
    if (overrideRefs.has(item.ref) || flag == null || !winningFlags.has(flag)) {
      texts.push(item.text);
      continue;
    }
    const next = items[i + 1];
    const takesValue = item.ref === CUSTOM_ARGS_REF && next !== undefined && next.ref === CUSTOM_ARGS_REF && flags[i + 1] == null;
    if (takesValue) i++;
  }
  return texts;
}

// The arguments of a device's effective options, in a fixed order: video, source (camera, virtual
// display or main display), audio, control, record, window, apps, advanced, then the custom arguments.
// `invalid` is a set of references or the error map of validateOptions. Changes none of its inputs.
export function buildLaunchArgs(
  effective: unknown,
  invalid: InvalidRefs,
  overrideRefs: ReadonlySet<string> | readonly string[],
): string[] {
  const c = new ItemCollector(effective, invalid);
  const camera = c.text("source.videoSource") === "camera";
  const flex = !camera && c.text("source.displayMode") === "flex";

  collectVideo(c, flex);
  collectSource(c, camera, flex);
  collectAudio(c);
  collectControl(c, camera, flex);
  collectRecord(c);
  collectWindow(c, flex);
  c.addText("apps.startApp", "--start-app=");
  collectAdvanced(c);
  return dedupeOverrideFlags(c.items, overrideRefs instanceof Set ? overrideRefs : new Set(overrideRefs));
}

export interface LaunchInputs {
  options: OptionsObject;
  invalid: OptionErrors;
  overrideRefs: Set<string>;
}

// The three inputs of a device's build, from a configuration as the interface holds it (unsaved edits
// included).
export function deviceLaunchInputs(config: OptionConfig, deviceId: string): LaunchInputs {
  const options = deviceEffectiveOptions(config, deviceId);
  return {
    options,
    invalid: validateOptions(options),
    overrideRefs: entryOverrideRefs(overrideEntry(config, deviceId)),
  };
}

export function deviceLaunchArgs(config: OptionConfig, deviceId: string): string[] {
  const { options, invalid, overrideRefs } = deviceLaunchInputs(config, deviceId);
  return buildLaunchArgs(options, invalid, overrideRefs);
}

// The command line shown and copied: program, serial and arguments joined by single blanks, unquoted.
export function commandText(connectionId: string, args: readonly string[]): string {
  return ["scrcpy", "-s", connectionId, ...args].join(" ");
}
