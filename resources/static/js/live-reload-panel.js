// The live-reload switch of a project's dashboard: shows the stored setting and changes it.
import { getJson, postJson } from './api.js';

const panel = document.getElementById('project-live-reload');
if (panel) {
  const api = panel.dataset.liveReloadApi;
  const toggle = panel.querySelector('[data-live-reload="switch"]');
  const status = panel.querySelector('[data-live-reload="status"]');
  const show = (enabled) => {
    toggle.checked = enabled;
    status.textContent = enabled
      ? 'Live reload is on: open preview pages reload when a file changes.'
      : 'Live reload is off.';
  };

  getJson(api)
    .then((answer) => show(Boolean(answer.enabled)))
    .catch((error) => { status.textContent = `Could not read the setting: ${error.message}`; })
    .finally(() => { toggle.disabled = false; });

  toggle.addEventListener('change', async () => {
    const wanted = toggle.checked;
    toggle.disabled = true;
    status.textContent = wanted ? 'Switching live reload on…' : 'Switching live reload off…';
    try {
      const answer = await postJson(api, { enabled: wanted });
      show(Boolean(answer.enabled));
    } catch (error) {
      toggle.checked = !wanted;
      status.textContent = `Could not change the setting: ${error.message}`;
    } finally {
      toggle.disabled = false;
    }
  });
}
