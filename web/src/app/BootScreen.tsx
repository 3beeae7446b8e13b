// Stands in front of the page until the first dashboard has arrived.

export function BootScreen({ error }: { error: string }) {
  return (
    <div className="boot-screen">
      <span>█</span>
      <p>正在启动 Zorvane…</p>
      {error !== '' && <small>{error}</small>}
    </div>
  );
}
