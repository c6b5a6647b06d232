import { useState } from 'react';
import Counter from './Counter.jsx';

// The creation step swaps this text for the project's identifier.
const PROJECT_NAME = 'CURRENT_PROJECT';

const STEPS = [
  {
    title: 'Edit the page',
    text: 'Open source/src/App.jsx in your editor. Components live in source/src.',
    code: 'source/src/App.jsx',
  },
  {
    title: 'Run it live',
    text: 'Install the packages once, then start the development server with hot reload.',
    code: 'npm install && npm run dev',
  },
  {
    title: 'Build for preview',
    text: 'The build goes to source/dist; "Build & update" on the dashboard copies it to the preview.',
    code: 'npm run build',
  },
];

const TOPICS = [
  { id: 'components', label: 'Components', body: 'Split the page into small functions that return JSX. Each file in src/ can export one.' },
  { id: 'state', label: 'State', body: 'useState keeps a value between renders; the counter on this page is a tiny example.' },
  { id: 'styles', label: 'Styles', body: 'Plain CSS files imported from JSX. index.css holds the colours and spacing of this page.' },
];

function Hero() {
  return (
    <header className="hero">
      <p className="hero__eyebrow">React + Vite starter</p>
      <h1 className="hero__title">{PROJECT_NAME}</h1>
      <p className="hero__lead">
        A small, real React project. Change anything in <code>src/</code>, build, and the preview
        at <strong>{window.location.host || 'your preview address'}</strong> follows.
      </p>
    </header>
  );
}

function Steps() {
  return (
    <section className="steps" aria-label="Getting started">
      {STEPS.map((step, index) => (
        <article className="card" key={step.title}>
          <span className="card__number">{index + 1}</span>
          <h2>{step.title}</h2>
          <p>{step.text}</p>
          <code className="card__code">{step.code}</code>
        </article>
      ))}
    </section>
  );
}

function Topics() {
  const [active, setActive] = useState(TOPICS[0].id);
  const topic = TOPICS.find((t) => t.id === active);
  return (
    <section className="panel">
      <div className="tabs" role="tablist">
        {TOPICS.map((t) => (
          <button
            key={t.id}
            role="tab"
            aria-selected={t.id === active}
            className={t.id === active ? 'tab tab--active' : 'tab'}
            onClick={() => setActive(t.id)}
          >
            {t.label}
          </button>
        ))}
      </div>
      <p className="panel__body">{topic.body}</p>
    </section>
  );
}

export default function App() {
  return (
    <main className="page">
      <Hero />
      <Steps />
      <div className="split">
        <Topics />
        <Counter label={`${PROJECT_NAME} clicks`} />
      </div>
      <footer className="footer">
        {PROJECT_NAME} &middot; built with ORVEX, React and Vite
      </footer>
    </main>
  );
}
