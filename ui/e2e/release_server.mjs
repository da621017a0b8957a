// The scrcpy project's release host on loopback for end-to-end runs: HTTPS with a certificate signed by
// a CA made here with openssl, serving the pinned runtime archive and its checksum list.
import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import https from "node:https";
import path from "node:path";

const kVersion = "5.0.1";
const kPlatform = "linux-x86_64";

function openssl(args, cwd) {
  execFileSync("openssl", args, { cwd, stdio: "ignore" });
}

// A CA and a server certificate for 127.0.0.1 in dir.
function makeCertificates(dir) {
  openssl(["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Vantrel test CA",
           "-keyout", "ca.key", "-out", "ca.pem"], dir);
  openssl(["req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", "server.key",
           "-out", "server.csr"], dir);
  fs.writeFileSync(path.join(dir, "server.ext"), "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
  openssl(["x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
           "-days", "2", "-extfile", "server.ext", "-out", "server.pem"], dir);
}

// scrcpy's Linux release layout: one folder holding scrcpy, adb and scrcpy-server.
function makeRuntimeArchive(dir, asset) {
  const folder = `scrcpy-${kPlatform}-v${kVersion}`;
  const root = path.join(dir, "archive-root");
  fs.mkdirSync(path.join(root, folder), { recursive: true });
  fs.writeFileSync(path.join(root, folder, "scrcpy"), `#!/bin/sh\necho "scrcpy ${kVersion} <https://github.com/Genymobile/scrcpy>"\n`, { mode: 0o755 });
  fs.writeFileSync(path.join(root, folder, "adb"), "#!/bin/sh\nexit 0\n", { mode: 0o755 });
  fs.writeFileSync(path.join(root, folder, "scrcpy-server"), "server", { mode: 0o644 });
  const archive = path.join(dir, asset);
  execFileSync("tar", ["-czf", archive, "-C", root, folder]);
  return fs.readFileSync(archive);
}

// The program's own latest release for the update check: a feed on the API host naming one Linux
// package with its digest, and the package on the site host.
function addAppRelease(files, { version, body }) {
  const tag = `v${version}`;
  const asset = `Vantrel_${version}_linux_amd64.deb`;
  const digest = crypto.createHash("sha256").update(body).digest("hex");
  const feed = {
    tag_name: tag,
    draft: false,
    prerelease: false,
    assets: [{ name: asset, digest: `sha256:${digest}` }],
  };
  files.set("/repos/pelvar/Vantrel/releases/latest", { type: "application/json", body: Buffer.from(JSON.stringify(feed)) });
  files.set(`/pelvar/Vantrel/releases/download/${tag}/${asset}`, { type: "application/octet-stream", body });
}

// Options: `appRelease` ({ version, body }) serves the program's own release too. The returned `faults`
// can be changed at any time: `withholdChecksums` answers 404 for the checksum lists, `stallArchive`
// sends half of the runtime archive on the direct link and then nothing more. A path that is an
// address ("/https://host/...") is a mirror's request for that address, answered from the same files.
export async function startReleaseServer(dir, { appRelease } = {}) {
  fs.mkdirSync(dir, { recursive: true });
  makeCertificates(dir);
  const asset = `scrcpy-${kPlatform}-v${kVersion}.tar.gz`;
  const archive = makeRuntimeArchive(dir, asset);
  const digest = crypto.createHash("sha256").update(archive).digest("hex");
  const base = `/Genymobile/scrcpy/releases/download/v${kVersion}/`;
  const files = new Map([
    [base + asset, { type: "application/octet-stream", body: archive }],
    [base + "SHA256SUMS.txt", { type: "text/plain", body: Buffer.from(`${digest}  ${asset}\n`) }],
  ]);
  if (appRelease) addAppRelease(files, appRelease);
  const faults = { withholdChecksums: false, stallArchive: false };
  const stalled = new Set();
  const requests = [];
  const server = https.createServer(
    { key: fs.readFileSync(path.join(dir, "server.key")), cert: fs.readFileSync(path.join(dir, "server.pem")) },
    (request, response) => {
      requests.push(request.url);
      const mirrored = /^\/https?:\/\//.test(request.url);
      const wanted = mirrored ? new URL(request.url.slice(1)).pathname : request.url;
      const file = files.get(wanted);
      const checksums = wanted.endsWith("/SHA256SUMS.txt") || wanted.endsWith("/SHA256SUMS");
      if (!file || (checksums && faults.withholdChecksums)) {
        response.writeHead(404).end();
        return;
      }
      const headers = { "Content-Type": file.type, "Content-Length": file.body.length };
      if (!mirrored && faults.stallArchive && wanted === base + asset) {
        response.writeHead(200, headers);
        response.write(file.body.subarray(0, Math.floor(file.body.length / 2)));
        stalled.add(response);
        response.on("close", () => stalled.delete(response));
        return;
      }
      response.writeHead(200, headers).end(file.body);
    },
  );
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    base: `https://127.0.0.1:${server.address().port}`,
    caFile: path.join(dir, "ca.pem"),
    requests,
    faults,
    close: () => {
      for (const response of stalled) response.destroy();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
