// The project folder's home page learns its project from its own address
// (/files/<project>/index.html) and points its links at that project.
(function () {
  const parts = window.location.pathname.split('/').filter(Boolean);
  const project = parts[0] === 'files' && parts.length > 1 ? decodeURIComponent(parts[1]) : '';
  if (!project) return;
  const origin = window.location.origin;
  const previewUrl = `${window.location.protocol}//${project}.localhost${window.location.port ? `:${window.location.port}` : ''}/`;
  const targets = {
    preview: previewUrl,
    dashboard: `${origin}/dashboard/project/${encodeURIComponent(project)}`,
    summary: `${origin}/project/${encodeURIComponent(project)}`,
  };
  for (const link of document.querySelectorAll('[data-link]')) {
    const target = targets[link.dataset.link];
    if (target) link.href = target;
  }
  for (const node of document.querySelectorAll('[data-project-name]')) node.textContent = project;
  // Only the starter's own title is replaced: one the user gave the page (the SEO
  // panel edits it) stays, and the panel's form shows it.
  if (document.title === 'Project home') document.title = `${project} · project home`;
})();
