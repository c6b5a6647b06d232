// Added to a project's preview pages when live reload is switched on: reloads the page
// once a file of the preview changed. The browser reconnects the event stream by itself.
(() => {
  const script = document.currentScript;
  const project = script && script.dataset.devProject;
  if (!project || !window.EventSource) return;
  const events = new EventSource(`/api/project/${encodeURIComponent(project)}/live-reload/events`);
  events.addEventListener('ready', () => {
    document.documentElement.dataset.liveReload = 'connected';
  });
  events.addEventListener('reload', () => {
    events.close();
    window.location.reload();
  });
})();
