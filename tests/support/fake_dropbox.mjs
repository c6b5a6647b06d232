// A local stand-in for Dropbox for the browser tests: the authorisation page (which
// approves at once and sends the browser back), the token endpoint with its PKCE check,
// and the listing and sharing calls that the workbench makes. One loopback port serves all.
// `state.decline` makes the page send the browser back as a user who chose Cancel does, and
// `state.refuseTokens` makes the token endpoint refuse every code.
import { createServer } from 'node:http';
import { createHash } from 'node:crypto';

const challengeOf = (verifier) => createHash('sha256').update(verifier).digest('base64url');

export async function startFakeDropbox({ files = [] } = {}) {
  const codes = new Map();
  const state = { accessToken: '', clientId: '', exchanges: 0, calls: [], decline: false, refuseTokens: false };
  const entries = [];
  for (const path of files) {
    const parts = path.split('/').filter(Boolean);
    for (let i = 1; i < parts.length; i += 1) {
      const folder = `/${parts.slice(0, i).join('/')}`;
      if (!entries.some((e) => e.path_display === folder)) {
        entries.push({ '.tag': 'folder', name: parts[i - 1], path_display: folder, path_lower: folder.toLowerCase() });
      }
    }
    entries.push({ '.tag': 'file', name: parts.at(-1), path_display: path, path_lower: path.toLowerCase(), size: 1234,
      client_modified: '2024-05-01T10:00:00Z' });
  }
  const parent = (p) => p.slice(0, p.lastIndexOf('/'));

  const send = (res, status, body) => {
    res.writeHead(status, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(body));
  };

  const api = {
    '/2/files/list_folder': ({ path, recursive }) => {
      const lower = path.toLowerCase();
      return { entries: entries.filter((e) => (recursive ? e.path_lower.startsWith(`${lower}/`) : parent(e.path_lower) === lower)) };
    },
    '/2/sharing/list_shared_links': () => ({ links: [] }),
    '/2/sharing/create_shared_link_with_settings': ({ path }) => (path
      ? { url: `https://www.dropbox.com/scl/fo/fake${path}?rlkey=k&dl=0` } : null),
    '/2/sharing/get_shared_link_metadata': ({ path }) => ({ url: `https://www.dropbox.com/scl/fi/fake${path}?rlkey=k&dl=0` }),
    '/2/files/get_temporary_link': ({ path }) => ({ link: `https://dl.example.test${path}` }),
  };

  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://fake');
    if (req.method === 'GET' && url.pathname === '/oauth2/authorize' && state.decline) {
      const back = new URL(url.searchParams.get('redirect_uri'));
      back.search = new URLSearchParams({ error: 'access_denied', error_description: 'The user chose not to give your app access to their Dropbox account.', state: url.searchParams.get('state') });
      res.writeHead(302, { Location: back.href });
      res.end();
      return;
    }
    if (req.method === 'GET' && url.pathname === '/oauth2/authorize') {
      const code = `code-${codes.size + 1}`;
      codes.set(code, { challenge: url.searchParams.get('code_challenge'), redirect: url.searchParams.get('redirect_uri'),
        client: url.searchParams.get('client_id') });
      res.writeHead(302, { Location: `${url.searchParams.get('redirect_uri')}?code=${code}&state=${url.searchParams.get('state')}` });
      res.end();
      return;
    }
    let body = '';
    req.on('data', (chunk) => { body += chunk; });
    req.on('end', () => {
      state.calls.push({ path: url.pathname, body });
      if (url.pathname === '/oauth2/token') {
        const form = new URLSearchParams(body);
        const issued = codes.get(form.get('code'));
        if (state.refuseTokens || !issued || issued.challenge !== challengeOf(form.get('code_verifier') || '') ||
            issued.redirect !== form.get('redirect_uri') || issued.client !== form.get('client_id')) {
          send(res, 400, { error: 'invalid_grant' });
          return;
        }
        codes.delete(form.get('code'));
        state.exchanges += 1;
        state.accessToken = `fake-access-${state.exchanges}`;
        send(res, 200, { access_token: state.accessToken, refresh_token: 'fake-refresh', expires_in: 14400, token_type: 'bearer' });
        return;
      }
      const handler = api[url.pathname];
      if (!handler) { send(res, 404, { error_summary: 'unknown' }); return; }
      if (req.headers.authorization !== `Bearer ${state.accessToken}` || !state.accessToken) {
        send(res, 401, { error_summary: 'invalid_access_token/' });
        return;
      }
      const answer = handler(JSON.parse(body || '{}'));
      if (answer) send(res, 200, answer); else send(res, 409, { error_summary: 'path/not_found/' });
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    state,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
