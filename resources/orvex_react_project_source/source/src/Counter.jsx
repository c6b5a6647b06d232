import { useState } from 'react';

export default function Counter({ label }) {
  const [count, setCount] = useState(0);
  return (
    <section className="panel counter">
      <p className="counter__label">{label}</p>
      <p className="counter__value" aria-live="polite">{count}</p>
      <div className="counter__buttons">
        <button className="button" onClick={() => setCount((c) => c + 1)}>Add one</button>
        <button className="button button--ghost" onClick={() => setCount(0)} disabled={count === 0}>
          Reset
        </button>
      </div>
    </section>
  );
}
