// The option pages as data: pages of cards of fields, each field bound to one option key. The pages and
// the device parameters dialog draw from it, validation takes each field's rule from its type, and
// validation messages name a field by its label.

import type { TextKey } from "../texts/translate";
import { hasOwn, type OptionGroupValues } from "./json";
import { optionValueText } from "./values";

export type FieldType = "toggle" | "segmented" | "select" | "chips" | "range" | "number" | "text" | "textarea";

// A label is shown as written (flags such as "--max-size", option values) or is a text key.
export type Label = { readonly text: string } | { readonly key: TextKey };

export type ShowCondition = (values: OptionGroupValues) => boolean;

export interface FieldOption {
  readonly value: string;
  readonly label: Label;
}

export interface Field {
  readonly group: string;
  readonly key: string;
  readonly ref: string;
  readonly label: Label;
  readonly type: FieldType;
  readonly options?: readonly FieldOption[];
  readonly min?: number;
  readonly max?: number;
  readonly step?: number;
  readonly unit?: string;
  readonly zeroKey?: TextKey;
  readonly placeholder?: string;
  readonly hintKey?: TextKey;
  readonly detailKeys: readonly TextKey[];
  readonly showWhen?: ShowCondition;
}

export interface Card {
  readonly titleKey: TextKey;
  readonly twoColumns?: boolean;
  readonly showWhen?: ShowCondition;
  readonly fields: readonly Field[];
}

export interface Page {
  readonly group: string;
  readonly titleKey: TextKey;
  readonly subtitleKey: TextKey;
  readonly cards: readonly Card[];
}

export interface DeviceFieldGroup {
  readonly titleKey: TextKey;
  readonly wide: boolean;
  readonly fields: readonly { readonly group: string; readonly key: string }[];
}

// How many "detailN" texts the dictionary holds after `P` (N from 1, without a gap): a field's
// `details` must name exactly these.
type DetailCount<P extends string, Seen extends unknown[] = []> = `${P}.detail${[...Seen, unknown]["length"]}` extends TextKey
  ? DetailCount<P, [...Seen, unknown]>
  : Seen["length"];

// `P` is the prefix of the field's texts, "param.<group>.<key>"; the types hold its hint and detail
// keys to the dictionary.
interface FieldSpec<P extends string> {
  label: Label;
  type: FieldType;
  options?: readonly FieldOption[];
  min?: number;
  max?: number;
  step?: number;
  unit?: string;
  zeroKey?: TextKey;
  placeholder?: string;
  hint?: `${P}.hint` extends TextKey ? boolean : false;
  details: DetailCount<P>;
  showWhen?: ShowCondition;
}

const flag = (text: string): Label => ({ text });
const textKey = (key: TextKey): Label => ({ key });

function field<G extends string, K extends string>(group: G, key: K, spec: FieldSpec<`param.${G}.${K}`>): Field {
  const prefix = `param.${group}.${key}` as const;
  const { hint, details, ...rest } = spec;
  // The spec's type has checked these keys against the dictionary.
  return {
    group,
    key,
    ref: `${group}.${key}`,
    ...rest,
    ...(hint ? { hintKey: `${prefix}.hint` as TextKey } : {}),
    detailKeys: Array.from({ length: details }, (_, i) => `${prefix}.detail${i + 1}` as TextKey),
  };
}

// Options whose label is their value, with an optional text key per value.
function choices(values: readonly string[], keys: Readonly<Record<string, TextKey>> = {}): FieldOption[] {
  return values.map((value) => ({ value, label: hasOwn(keys, value) ? textKey(keys[value]) : flag(value) }));
}

const AUTO: TextKey = "common.auto";
const QUARTER_TURNS = ["0", "90", "180", "270"];
const INPUT_MODES = ["uhid", "sdk", "aoa", "disabled"];

// Show conditions read texts the way the argument builder does, so a page shows what a session gets.
const isCamera = (values: OptionGroupValues) => optionValueText(values.videoSource) === "camera";
const displayMode = (values: OptionGroupValues) => optionValueText(values.displayMode);

const sourcePage: Page = {
  group: "source",
  titleKey: "param.source.title",
  subtitleKey: "param.source.subtitle",
  cards: [
    {
      titleKey: "param.source.origin.title",
      fields: [
        field("source", "videoSource", {
          label: flag("--video-source"),
          type: "segmented",
          options: [
            { value: "display", label: textKey("param.source.videoSource.opt.display") },
            { value: "camera", label: textKey("param.source.videoSource.opt.camera") },
          ],
          details: 2,
        }),
        field("source", "displayMode", {
          label: textKey("param.source.displayMode.label"),
          type: "segmented",
          options: [
            { value: "main", label: textKey("param.source.displayMode.opt.main") },
            { value: "new", label: textKey("param.source.displayMode.opt.new") },
            { value: "flex", label: flag("Flex Display") },
          ],
          hint: true,
          details: 2,
          showWhen: (values) => !isCamera(values),
        }),
        field("source", "displayId", {
          label: flag("--display-id"),
          type: "number",
          min: 0,
          max: 9999,
          hint: true,
          details: 2,
          showWhen: (values) => !isCamera(values) && displayMode(values) === "main",
        }),
      ],
    },
    {
      titleKey: "param.source.virtual.title",
      showWhen: (values) => !isCamera(values) && (displayMode(values) === "new" || displayMode(values) === "flex"),
      fields: [
        field("source", "newDisplayRes", {
          label: flag("--new-display"),
          type: "text",
          placeholder: "1920x1080",
          hint: true,
          details: 2,
        }),
        field("source", "newDisplayDpi", {
          label: textKey("param.source.newDisplayDpi.label"),
          type: "number",
          min: 72,
          max: 1000,
          hint: true,
          details: 2,
        }),
        field("source", "noVdDestroy", { label: flag("--no-vd-destroy-content"), type: "toggle", hint: true, details: 2 }),
      ],
    },
    {
      titleKey: "param.source.camera.title",
      showWhen: isCamera,
      fields: [
        field("source", "cameraFacing", {
          label: flag("--camera-facing"),
          type: "select",
          options: choices(["", "front", "back", "external"], { "": AUTO }),
          details: 2,
        }),
        field("source", "cameraSize", {
          label: flag("--camera-size"),
          type: "text",
          placeholder: "1920x1080",
          hint: true,
          details: 2,
        }),
        field("source", "cameraFps", {
          label: flag("--camera-fps"),
          type: "number",
          min: 1,
          max: 240,
          placeholder: "30",
          hint: true,
          details: 2,
        }),
        field("source", "cameraZoom", { label: flag("--camera-zoom"), type: "number", min: 0.1, max: 10, step: 0.1, details: 2 }),
        field("source", "cameraTorch", { label: flag("--camera-torch"), type: "toggle", hint: true, details: 2 }),
      ],
    },
  ],
};

const videoPage: Page = {
  group: "video",
  titleKey: "param.video.title",
  subtitleKey: "param.video.subtitle",
  cards: [
    {
      titleKey: "param.video.codec.title",
      fields: [
        field("video", "videoCodec", {
          label: flag("--video-codec"),
          type: "select",
          options: choices(["", "h264", "h265", "av1", "vp8", "vp9"], { "": AUTO }),
          details: 2,
        }),
        field("video", "maxSize", {
          label: flag("--max-size"),
          type: "range",
          min: 0,
          max: 2560,
          step: 64,
          unit: "px",
          zeroKey: AUTO,
          details: 2,
        }),
        field("video", "bitrate", {
          label: flag("--video-bit-rate"),
          type: "range",
          min: 0,
          max: 64,
          step: 1,
          unit: "Mbps",
          zeroKey: AUTO,
          details: 2,
        }),
        field("video", "maxFps", {
          label: flag("--max-fps"),
          type: "range",
          min: 0,
          max: 240,
          step: 1,
          zeroKey: "common.unlimited",
          details: 2,
        }),
        field("video", "videoEncoder", {
          label: flag("--video-encoder"),
          type: "text",
          placeholder: "OMX.qcom.video.encoder.avc",
          hint: true,
          details: 2,
        }),
        field("video", "hwdec", {
          label: flag("--hwdec"),
          type: "select",
          options: choices(["", "disabled", "vaapi", "d3d11va"], { "": AUTO }),
          hint: true,
          details: 4,
        }),
      ],
    },
    {
      titleKey: "param.video.fit.title",
      fields: [
        field("video", "crop", { label: flag("--crop W:H:X:Y"), type: "text", placeholder: "1224:1440:0:0", details: 3 }),
        field("video", "angle", { label: flag("--angle"), type: "segmented", options: choices(QUARTER_TURNS), details: 2 }),
        field("video", "renderFit", {
          label: flag("--render-fit"),
          type: "select",
          options: choices(["letterbox", "stretched", "unscaled"]),
          details: 2,
        }),
        field("video", "videoBuffer", { label: flag("--video-buffer"), type: "number", min: 0, max: 60000, hint: true, details: 2 }),
      ],
    },
  ],
};

const audioPage: Page = {
  group: "audio",
  titleKey: "param.audio.title",
  subtitleKey: "param.audio.subtitle",
  cards: [
    {
      titleKey: "param.audio.forward.title",
      fields: [
        field("audio", "audioOff", { label: flag("--no-audio"), type: "toggle", hint: true, details: 2 }),
        field("audio", "audioSource", {
          label: flag("--audio-source"),
          type: "select",
          options: choices([
            "output",
            "playback",
            "mic",
            "mic-unprocessed",
            "mic-camcorder",
            "mic-voice-communication",
            "voice-call",
            "voice-performance",
          ]),
          details: 3,
        }),
        field("audio", "audioCodec", {
          label: flag("--audio-codec"),
          type: "select",
          options: choices(["opus", "aac", "flac", "raw"]),
          details: 1,
        }),
        field("audio", "audioDup", { label: flag("--audio-dup"), type: "toggle", hint: true, details: 2 }),
        field("audio", "audioEncoder", {
          label: flag("--audio-encoder"),
          type: "text",
          placeholder: "c2.android.opus.encoder",
          hint: true,
          details: 2,
        }),
      ],
    },
    {
      titleKey: "param.audio.rate.title",
      fields: [
        field("audio", "audioBitrate", {
          label: flag("--audio-bit-rate"),
          type: "range",
          min: 0,
          max: 512,
          step: 32,
          unit: "Kbps",
          zeroKey: AUTO,
          details: 2,
        }),
        field("audio", "audioBuffer", { label: flag("--audio-buffer"), type: "number", min: 0, max: 10000, hint: true, details: 2 }),
        field("audio", "audioOutBuffer", {
          label: flag("--audio-output-buffer"),
          type: "number",
          min: 0,
          max: 10000,
          hint: true,
          details: 2,
        }),
      ],
    },
  ],
};

const controlPage: Page = {
  group: "control",
  titleKey: "param.control.title",
  subtitleKey: "param.control.subtitle",
  cards: [
    {
      titleKey: "param.control.input.title",
      fields: [
        field("control", "noControl", { label: flag("--no-control"), type: "toggle", hint: true, details: 2 }),
        field("control", "keyboard", { label: flag("--keyboard"), type: "select", options: choices(INPUT_MODES), details: 3 }),
        field("control", "mouse", { label: flag("--mouse"), type: "select", options: choices(INPUT_MODES), details: 3 }),
        field("control", "gamepad", {
          label: flag("--gamepad"),
          type: "select",
          options: choices(["uhid", "aoa", "disabled"]),
          details: 2,
        }),
        field("control", "shortMod", {
          label: flag("--shortcut-mod"),
          type: "chips",
          options: choices(["lalt", "lsuper", "lctrl", "rctrl", "ralt", "rsuper"]),
          details: 2,
        }),
        field("control", "noKeyRepeat", { label: flag("--no-key-repeat"), type: "toggle", hint: true, details: 2 }),
      ],
    },
    {
      titleKey: "param.control.screen.title",
      fields: [
        field("control", "showTouches", { label: flag("--show-touches"), type: "toggle", hint: true, details: 2 }),
        field("control", "turnScreenOff", { label: flag("--turn-screen-off"), type: "toggle", hint: true, details: 2 }),
        field("control", "stayAwake", { label: flag("--stay-awake"), type: "toggle", hint: true, details: 2 }),
        field("control", "keepActive", { label: flag("--keep-active"), type: "toggle", hint: true, details: 2 }),
        field("control", "powerOffOnClose", { label: flag("--power-off-on-close"), type: "toggle", hint: true, details: 1 }),
        field("control", "clipboardOff", { label: flag("--no-clipboard-autosync"), type: "toggle", hint: true, details: 2 }),
        field("control", "screenOffTimeout", {
          label: flag("--screen-off-timeout"),
          type: "number",
          min: 0,
          max: 86400,
          hint: true,
          details: 1,
        }),
      ],
    },
  ],
};

const recordPage: Page = {
  group: "record",
  titleKey: "param.record.title",
  subtitleKey: "param.record.subtitle",
  cards: [
    {
      titleKey: "param.record.settings.title",
      fields: [
        field("record", "recordOn", { label: flag("--record"), type: "toggle", hint: true, details: 2 }),
        field("record", "recordPath", {
          label: textKey("param.record.recordPath.label"),
          type: "text",
          placeholder: "/home/me/Videos/session.mp4",
          details: 2,
        }),
        field("record", "recordFormat", {
          label: flag("--record-format"),
          type: "select",
          options: choices(["mp4", "mkv", "m4a", "mka", "opus", "aac", "flac", "wav"]),
          details: 2,
        }),
        field("record", "recordOrientation", {
          label: flag("--record-orientation"),
          type: "segmented",
          options: choices(QUARTER_TURNS),
          details: 2,
        }),
      ],
    },
    {
      titleKey: "param.record.headless.title",
      fields: [
        field("record", "noWindow", { label: flag("--no-window"), type: "toggle", hint: true, details: 2 }),
        field("record", "timeLimit", {
          label: flag("--time-limit"),
          type: "number",
          min: 0,
          zeroKey: "common.noTimeLimit",
          hint: true,
          details: 1,
        }),
        field("record", "pauseOnExit", {
          label: flag("--pause-on-exit"),
          type: "select",
          options: choices(["false", "true", "if-error"]),
          details: 2,
        }),
      ],
    },
  ],
};

const windowPage: Page = {
  group: "window",
  titleKey: "param.window.title",
  subtitleKey: "param.window.subtitle",
  cards: [
    {
      titleKey: "param.window.appearance.title",
      fields: [
        field("window", "windowTitle", { label: flag("--window-title"), type: "text", hint: true, details: 1 }),
        field("window", "borderless", { label: flag("--window-borderless"), type: "toggle", hint: true, details: 2 }),
        field("window", "fullscreen", { label: flag("--fullscreen"), type: "toggle", hint: true, details: 1 }),
        field("window", "alwaysOnTop", { label: flag("--always-on-top"), type: "toggle", hint: true, details: 1 }),
        field("window", "aspectLockOff", { label: flag("--no-window-aspect-ratio-lock"), type: "toggle", hint: true, details: 2 }),
        field("window", "bgColor", { label: flag("--background-color"), type: "text", details: 2 }),
      ],
    },
    {
      titleKey: "param.window.geometry.title",
      fields: [
        field("window", "windowWidth", { label: flag("--window-width"), type: "number", min: 0, max: 16384, hint: true, details: 2 }),
        field("window", "windowHeight", { label: flag("--window-height"), type: "number", min: 0, max: 16384, hint: true, details: 2 }),
        field("window", "windowX", { label: flag("--window-x"), type: "number", min: 0, max: 32767, hint: true, details: 2 }),
        field("window", "windowY", { label: flag("--window-y"), type: "number", min: 0, max: 32767, hint: true, details: 2 }),
      ],
    },
  ],
};

const appsPage: Page = {
  group: "apps",
  titleKey: "param.apps.title",
  subtitleKey: "param.apps.subtitle",
  cards: [
    {
      titleKey: "param.apps.launch.title",
      fields: [
        field("apps", "startApp", {
          label: flag("--start-app"),
          type: "text",
          placeholder: "org.mozilla.firefox  /  ?firefox  /  +org.mozilla.firefox",
          hint: true,
          details: 2,
        }),
      ],
    },
  ],
};

const advancedPage: Page = {
  group: "advanced",
  titleKey: "param.advanced.title",
  subtitleKey: "param.advanced.subtitle",
  cards: [
    {
      titleKey: "param.advanced.custom.title",
      twoColumns: true,
      fields: [
        field("advanced", "customArgs", {
          label: textKey("param.advanced.customArgs.label"),
          type: "textarea",
          placeholder: "--keyboard=uhid --video-codec=h265",
          hint: true,
          details: 3,
        }),
      ],
    },
    {
      titleKey: "param.advanced.runLog.title",
      fields: [
        field("advanced", "verbosity", {
          label: flag("--verbosity"),
          type: "select",
          options: choices(["info", "debug", "verbose", "warn", "error"]),
          details: 2,
        }),
        field("advanced", "printFps", { label: flag("--print-fps"), type: "toggle", hint: true, details: 1 }),
        field("advanced", "cleanupOff", { label: flag("--no-cleanup"), type: "toggle", hint: true, details: 2 }),
      ],
    },
    {
      titleKey: "param.advanced.network.title",
      fields: [
        field("advanced", "port", { label: flag("--port"), type: "text", placeholder: "27183:27199", hint: true, details: 2 }),
        field("advanced", "tunnelHost", { label: flag("--tunnel-host"), type: "text", placeholder: "localhost", details: 3 }),
      ],
    },
  ],
};

// In the order validation walks them.
export const OPTION_PAGES: readonly Page[] = [
  sourcePage,
  videoPage,
  audioPage,
  controlPage,
  recordPage,
  windowPage,
  appsPage,
  advancedPage,
];

// The six pages that each edit one group; the advanced page assembles its own cards (see advancedPageCards).
export const GROUP_PAGES: readonly Page[] = [sourcePage, videoPage, audioPage, controlPage, recordPage, windowPage];

function cardOf(page: Page, titleKey: string): Card {
  const card = page.cards.find((candidate) => candidate.titleKey === titleKey);
  if (!card) throw new Error(`no card ${titleKey}`);
  return card;
}

// The advanced page: the apps page's cards, the network card, then the custom-arguments card.
export const ADVANCED_PAGE_CARDS: readonly Card[] = [
  ...appsPage.cards,
  cardOf(advancedPage, "param.advanced.network.title"),
  cardOf(advancedPage, "param.advanced.custom.title"),
];
export const ADVANCED_PAGE_SUBTITLE_KEY = appsPage.subtitleKey;

// Shown on the settings page.
export const RUN_LOG_CARD: Card = cardOf(advancedPage, "param.advanced.runLog.title");

export const DEVICE_FIELD_GROUPS: readonly DeviceFieldGroup[] = [
  {
    titleKey: "device.params.group.video",
    wide: false,
    fields: [
      { group: "video", key: "maxSize" },
      { group: "video", key: "bitrate" },
      { group: "video", key: "maxFps" },
      { group: "video", key: "crop" },
      { group: "source", key: "displayId" },
    ],
  },
  {
    titleKey: "device.params.group.window",
    wide: false,
    fields: [
      { group: "window", key: "windowTitle" },
      { group: "window", key: "fullscreen" },
      { group: "control", key: "turnScreenOff" },
      { group: "control", key: "noControl" },
    ],
  },
  {
    titleKey: "device.params.group.record",
    wide: false,
    fields: [
      { group: "record", key: "recordPath" },
      { group: "audio", key: "audioOff" },
    ],
  },
  {
    titleKey: "device.params.group.apps",
    wide: true,
    fields: [
      { group: "apps", key: "startApp" },
      { group: "advanced", key: "customArgs" },
    ],
  },
];

const fieldsByRef = new Map<string, Field>(
  OPTION_PAGES.flatMap((page) => page.cards.flatMap((card) => card.fields)).map((entry) => [entry.ref, entry]),
);

export function findField(ref: string): Field | undefined {
  return fieldsByRef.get(ref);
}

// How a validation message names a field: its label, or the reference itself when no field has it.
export function fieldLabel(ref: string): Label {
  return findField(ref)?.label ?? { text: ref };
}

export function isShown(item: { readonly showWhen?: ShowCondition }, values: OptionGroupValues): boolean {
  return item.showWhen === undefined || item.showWhen(values);
}
