"use strict";
// A kiosk-like player: no splash, no overlays, script access for the controller movie only
// (ExternalInterface callbacks and FSCommands need allowScriptAccess and allowNetworking
// "all" in this Ruffle; the page's Content-Security-Policy and the host's request guard are
// what keep a movie from running script or reaching anything but this page's own files).
window.RufflePlayer = window.RufflePlayer || {};
window.RufflePlayer.config = {
  autoplay: "on",
  unmuteOverlay: "hidden",
  splashScreen: false,
  letterbox: "on",
  allowScriptAccess: true,
  allowNetworking: "all",
  openUrlMode: "deny",
  contextMenu: "off",
  showSwfDownload: false,
  warnOnUnsupportedContent: false,
  polyfills: false,
  preferredRenderer: "canvas",
  logLevel: "error",
};

// This web engine offers fetch() for http(s) only, not for the page's own scheme: the player's
// fetches (its WebAssembly, the movies, what a movie loads) are answered by XMLHttpRequest,
// and only for GET requests of this page's own origin. Anything else fails as fetch() does
// for a refused request.
window.fetch = function (input, init) {
  return new Promise((resolve, reject) => {
    const refused = () => reject(new TypeError("Failed to fetch"));
    let url;
    let method;
    try {
      const request = input instanceof Request ? input : null;
      url = new URL(request ? request.url : String(input), document.baseURI);
      method = String((init && init.method) || (request ? request.method : "GET")).toUpperCase();
    } catch (e) {
      refused();
      return;
    }
    if (url.protocol !== location.protocol || url.host !== location.host || method !== "GET") {
      refused();
      return;
    }
    const xhr = new XMLHttpRequest();
    xhr.open("GET", url.href);
    xhr.responseType = "arraybuffer";
    xhr.onerror = refused;
    xhr.onload = () => {
      const status = xhr.status || 200;
      if (status < 200 || status > 599) {
        refused();
        return;
      }
      const response = new Response(xhr.response, {
        status: status,
        headers: { "Content-Type": xhr.getResponseHeader("Content-Type") || "application/octet-stream" },
      });
      // The player takes a movie's own address from its response.
      Object.defineProperty(response, "url", { value: url.href });
      resolve(response);
    };
    xhr.send();
  });
};

// One movie at a time, each in a fresh <ruffle-player> element. Its state goes to the host
// through the document title ("tv:" + JSON), which the host sees within milliseconds.
// The element and its API object are kept from before the movie runs: a movie's
// ExternalInterface callbacks become properties of the element and could shadow its methods.
const tv = { element: null, player: null, id: 0, error: "", meta: null, shown: false, last: "" };

// The window's buttons are the only controls: Ruffle's own play button (shown while the
// player is suspended) never appears.
const kHideControls = "#play-button, #unmute-overlay { display: none !important; }";

function tvReport() {
  const p = tv.player;
  let state = null;
  let running = false;
  if (p) {
    try {
      running = !!p.isPlaying;
      if (tv.meta && !tv.meta.as3)
        state = p.callExternalInterface("tvState");
    } catch (e) {
      state = null;
    }
  }
  if (typeof state !== "string")
    state = null;
  const text = "tv:" + JSON.stringify({ id: tv.id, s: state, e: tv.error, m: tv.meta, f: tv.shown, r: running });
  if (text !== tv.last) {
    tv.last = text;
    document.title = text;
  }
}

function tvUnload() {
  if (tv.element && tv.element.parentNode === document.body)
    document.body.removeChild(tv.element);
  tv.element = null;
  tv.player = null;
  tv.id = 0;
  tv.meta = null;
  tv.error = "";
  tv.shown = false;
  tvReport();
}

function tvLoad(id, url) {
  tvUnload();
  const element = window.RufflePlayer.newest().createPlayer();
  const p = element.ruffle();
  tv.element = element;
  tv.player = p;
  tv.id = id;
  if (element.shadowRoot) {
    const style = document.createElement("style");
    style.textContent = kHideControls;
    element.shadowRoot.appendChild(style);
  }
  // The movie's first frame says so with an FSCommand (our copy of the movie carries it).
  p.addFSCommandHandler((command) => {
    if (tv.player !== p || command !== "tvShown" || tv.shown)
      return;
    tv.shown = true;
    tvReport();
  });
  element.addEventListener("loadedmetadata", () => {
    if (tv.player !== p)
      return;
    const m = p.metadata;
    tv.meta = { as3: !!m.isActionScript3, frames: m.numFrames, rate: m.frameRate };
    tvReport();
  });
  document.body.appendChild(element);
  p.load({ url: url }).catch((e) => {
    if (tv.player !== p)
      return;
    tv.error = String((e && e.message) || e || "the movie could not be loaded");
    tvReport();
  });
}

function tvCall(id, name, ...args) {
  if (!tv.player || tv.id !== id)
    return null;
  try {
    const result = tv.player.callExternalInterface(name, ...args);
    tvReport();
    return result;
  } catch (e) {
    return null;
  }
}

function tvRun(id, run) {
  if (!tv.player || tv.id !== id)
    return;
  if (run)
    tv.player.resume();
  else
    tv.player.suspend();
  tvReport();
}

setInterval(tvReport, 20);
