// A tray host for end-to-end tests on a private session bus (run under dbus-run-session): the fake
// StatusNotifierWatcher of tests/support keeps the registered tray items, and the items' menus are read
// over D-Bus as a desktop's tray would read them (com.canonical.dbusmenu GetLayout, through gdbus).
import { execFile, spawn } from "node:child_process";
import { promisify } from "node:util";
import { exitWithin, until } from "./program_harness.mjs";

const run = promisify(execFile);

async function gdbusCall(env, dest, objectPath, method, ...args) {
  const { stdout } = await run(
    "gdbus",
    ["call", "--session", "--dest", dest, "--object-path", objectPath, "--method", method, "--", ...args],
    { env, timeout: 60000 },
  );
  return stdout;
}

// The texts of GVariant strings in gdbus's printed form ('...' or "..." with backslash escapes).
function printedStrings(text, pattern) {
  const found = [];
  for (const match of text.matchAll(pattern)) {
    found.push(match[2].replace(/\\(.)/g, "$1"));
  }
  return found;
}

export async function startTrayHost(watcherProgram, env) {
  if (!env.DBUS_SESSION_BUS_ADDRESS) throw new Error("the tray host needs a session bus (run under dbus-run-session)");
  const watcher = spawn(watcherProgram, [], { env, stdio: "ignore" });
  await until("the tray host on the session bus", async () => {
    const answer = await gdbusCall(
      env,
      "org.freedesktop.DBus",
      "/org/freedesktop/DBus",
      "org.freedesktop.DBus.NameHasOwner",
      "org.kde.StatusNotifierWatcher",
    ).catch(() => "");
    return answer.includes("true");
  });

  // Registered items as "bus name/object path".
  async function items() {
    const answer = await gdbusCall(
      env,
      "org.kde.StatusNotifierWatcher",
      "/StatusNotifierWatcher",
      "org.freedesktop.DBus.Properties.Get",
      "org.kde.StatusNotifierWatcher",
      "RegisteredStatusNotifierItems",
    );
    return printedStrings(answer, /(['"])((?:\\.|(?!\1).)*)\1/g);
  }

  // The labels of the first registered item's menu, in menu order; empty while no item is registered.
  async function menuLabels() {
    const [item] = await items();
    if (!item) return [];
    const slash = item.indexOf("/");
    const name = item.slice(0, slash);
    const menuPath = (
      await gdbusCall(env, name, item.slice(slash), "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "Menu")
    ).match(/objectpath '([^']+)'/)?.[1];
    if (!menuPath) throw new Error(`the tray item ${item} names no menu`);
    const layout = await gdbusCall(env, name, menuPath, "com.canonical.dbusmenu.GetLayout", "0", "-1", "[]");
    return printedStrings(layout, /'label': <(['"])((?:\\.|(?!\1).)*)\1>/g);
  }

  async function stop() {
    if (watcher.exitCode !== null) return;
    watcher.kill("SIGTERM");
    await exitWithin(watcher, 5000).catch(() => {});
  }

  return { items, menuLabels, stop };
}
