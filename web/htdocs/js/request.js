// The one way the page talks to the server: relative addresses, every value
// encoded with encodeURIComponent (the server keeps "+" as "+", so a blank
// must go as "%20"), replies read with DOMParser. Server texts leave here as
// plain strings; callers put them into the page only as text.

const listeners = { loggedOut: [], refused: [] };

// Commands the server hands to its base thread: while it is logged out it
// closes their connection without a reply.
const BASE_THREAD = new Set(['/getActiveBets', '/nextHorseRace', '/getMarketRunners',
  '/getRunnerSilk', '/getMarketInfo', '/getSubMenu', '/getAllSports', '/logoff']);

export function on(event, handler) { listeners[event].push(handler); }

function emit(event, detail) { for (const handler of listeners[event]) handler(detail); }

export function encodeParams(params) {
  return Object.entries(params)
    .map(([name, value]) => encodeURIComponent(name) + '=' + encodeURIComponent(String(value)))
    .join('&');
}

export class Reply {
  // asText: a plain-text reply, never parsed as XML (the parser's error
  // page carries inline style the page's policy refuses, an error logged
  // at every status poll).
  // A reply that does not start as markup (a refusal's empty or plain body)
  // is not parsed either.
  constructor(status, text, asText = false) {
    this.status = status;
    this.text = text;
    const xml = !asText && /^\s*</.test(text);
    this.doc = new DOMParser().parseFromString(xml ? text : '<text/>', 'text/xml');
    this.parsed = xml && this.doc.getElementsByTagName('parsererror').length === 0;
  }

  // The text of the first element of that name, '' when there is none.
  value(name, within = this.doc) {
    const node = within.getElementsByTagName(name)[0];
    return node ? node.textContent : '';
  }

  has(name) { return this.doc.getElementsByTagName(name).length > 0; }

  all(name, within = this.doc) { return Array.from(within.getElementsByTagName(name)); }

  get errorCode() { return this.has('ErrorCode') ? Number(this.value('ErrorCode')) : 0; }

  get errorText() { return this.value('ErrorText'); }

  get ok() { return this.status === 200 && this.parsed && this.errorCode === 0; }
}

export class RequestError extends Error {
  constructor(message, status) {
    super(message);
    this.status = status;
  }
}

// GET path?params, or POST with a form body. Resolves to a Reply; rejects
// with a RequestError after a refusal (400 and the like, whose reason it
// reports), a closed connection, no reply within `timeout` ms (when given)
// or "Not logged in.". `text`: the reply is plain text.
export async function request(path, params = {}, { method = 'GET', timeout = 0, text: asText = false } = {}) {
  const query = encodeParams(params);
  const signal = timeout > 0 ? AbortSignal.timeout(timeout) : undefined;
  let response;
  let text;
  try {
    if (method === 'POST') {
      response = await fetch(path, {
        method: 'POST', body: query, credentials: 'same-origin', cache: 'no-store', signal,
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      });
    } else {
      response = await fetch(query ? path + '?' + query : path,
        { credentials: 'same-origin', cache: 'no-store', signal });
    }
    text = await response.text();
  } catch (error) {
    // No reply at all: the server closed the connection. For a base-thread
    // command that means the server is logged out.
    if (BASE_THREAD.has(path)) emit('loggedOut', path);
    throw new RequestError('no reply', 0);
  }
  const reply = new Reply(response.status, text, asText);
  if (response.status !== 200) {
    const reason = reply.errorText || response.statusText || String(response.status);
    emit('refused', { path, reason, status: response.status });
    throw new RequestError(reason, response.status);
  }
  if (reply.errorCode === -1 && /^Not logged in/i.test(reply.errorText)) {
    emit('loggedOut', path);
    throw new RequestError(reply.errorText, 200);
  }
  return reply;
}

// Runs `step` about every `ms` milliseconds, one request in flight: the next
// run is scheduled only once the last has finished. Returns a stopper whose
// soon() brings the next run forward (after the one in flight, if any).
export function poll(step, ms) {
  let stopped = false;
  let timer = null;
  let running = false;
  let again = false;
  const run = async () => {
    if (stopped) return;
    timer = null;
    running = true;
    try {
      await step();
    } catch (error) {
      // reported by the request's listeners
    }
    running = false;
    if (stopped) return;
    timer = setTimeout(run, again ? 0 : ms);
    again = false;
  };
  run();
  const stop = () => {
    stopped = true;
    clearTimeout(timer);
  };
  stop.soon = () => {
    if (stopped) return;
    if (running) {
      again = true;
    } else {
      clearTimeout(timer);
      timer = setTimeout(run, 0);
    }
  };
  return stop;
}
