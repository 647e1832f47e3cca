import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import * as bridge from './bridge';
import { createActions } from './actions';
import { AboutDialog } from './components/AboutDialog';
import { BackdropPicture } from './components/BackdropPicture';
import { DestinationCard } from './components/DestinationCard';
import { Footer } from './components/Footer';
import { Hero } from './components/Hero';
import { InfoStrip } from './components/InfoStrip';
import { ProgressCard } from './components/ProgressCard';
import { ScanReport } from './components/ScanReport';
import { ShortcutsCard } from './components/ShortcutsCard';
import { SourcesCard } from './components/SourcesCard';
import { initialState } from './state/appState';
import { browserScheduler, createEventQueue } from './state/eventQueue';
import { createStreamActivity } from './state/streamActivity';
import { createStore } from './state/store';
import { startUp } from './startup';
import type { OperationState } from './types';

function useApp() {
  const [streaming, setStreaming] = useState(false);
  const app = useMemo(() => {
    const store = createStore(initialState);
    const activity = createStreamActivity(setStreaming, { timer: browserScheduler.timer, now: () => performance.now() });
    const queue = createEventQueue((events) => {
      activity.ping();
      store.dispatch({ type: 'events', events });
    });
    const now = () => performance.now();
    const actions = createActions({ bridge, store, flushEvents: queue.flush, queueEvent: queue.push, now });
    return { store, queue, activity, actions, now };
  }, []);
  const [state, setState] = useState(app.store.getState());

  useEffect(() => {
    const unsubscribe = app.store.subscribe(() => setState(app.store.getState()));
    const stop = startUp({
      listen: bridge.listen,
      watchStream: bridge.watchStream,
      onEvent: app.actions.onEvent,
      log: app.actions.log,
      refreshStatus: () => void app.actions.refreshStatus(),
      setTimer: (callback, ms) => {
        const id = setTimeout(callback, ms);
        return () => clearTimeout(id);
      },
      now: app.now,
      operationState: () => bridge.invoke<OperationState>('get_operation_state'),
      showsJob: () => app.store.getState().operationRunning,
      resumeJob: app.actions.resumeJob,
    });
    return () => {
      stop();
      app.queue.dispose();
      app.activity.dispose();
      unsubscribe();
    };
  }, [app]);

  // A running job whose stream has gone quiet takes a speed sample every
  // second, so a job that stalls shows its speed falling. Not while batches
  // are being applied: a backlog's counts are older than the clock, and a
  // sample of them stamped now would read as a standstill.
  const running = state.operationRunning;
  useEffect(() => {
    if (!running || streaming) return;
    const id = setInterval(() => app.store.dispatch({ type: 'tick', at: app.now() }), TICK_MS);
    return () => clearInterval(id);
  }, [app, running, streaming]);

  return { state, streaming, actions: app.actions };
}

const TICK_MS = 1000;

// While the about dialog is shown the page behind it takes no focus or
// click; when it goes, focus goes back to the button that opened it.
function useAboutFocus(shown: boolean) {
  const aboutButton = useRef<HTMLButtonElement>(null);
  const wasShown = useRef(false);
  useEffect(() => {
    if (wasShown.current && !shown) aboutButton.current?.focus();
    wasShown.current = shown;
  }, [shown]);
  return aboutButton;
}

export function App() {
  const { state, streaming, actions } = useApp();
  const aboutShown = state.aboutOpen && state.aboutInfo !== null;
  const aboutButton = useAboutFocus(aboutShown);
  return (
    <div class="app-shell" data-streaming={streaming ? '' : undefined}>
      <BackdropPicture shown={streaming} />
      <div class="ambient ambient-left" />
      <div class="ambient ambient-right" />
      <main class="app-container" inert={aboutShown}>
        <Hero onAbout={actions.openAbout} aboutButton={aboutButton} />
        <InfoStrip />
        <section class="main-grid">
          <SourcesCard
            sources={state.sources}
            running={state.operationRunning}
            onAddFiles={actions.addFiles}
            onAddFolder={actions.addFolder}
            onClear={actions.clearSources}
            onRemove={actions.removeSource}
            onScan={actions.scanSources}
            onDelete={actions.deleteSources}
          />
          <DestinationCard
            destination={state.destination}
            running={state.operationRunning}
            onBrowse={actions.chooseDestination}
            onType={actions.typeDestination}
            onStart={actions.startOperation}
            verify={state.verify}
            onVerify={actions.setVerify}
            canRetry={state.retry !== null}
            onRetry={actions.retryFailed}
          />
        </section>
        {state.scan && <ScanReport scan={state.scan} busy={state.driveBusy} onUse={actions.useSuggestedFolder} />}
        <ShortcutsCard
          deepFolder={state.deepFolder}
          selectedLetter={state.selectedLetter}
          availableLetters={state.availableLetters}
          mappings={state.mappings}
          busy={state.driveBusy}
          onBrowse={actions.chooseDeepFolder}
          onSelect={actions.selectLetter}
          onCreate={actions.createShortcut}
          onRefresh={actions.refreshStatus}
          onOpen={actions.openShortcut}
          onRemove={actions.removeShortcut}
        />
        <ProgressCard
          running={state.operationRunning}
          progress={state.progress}
          log={state.log}
          job={state.job}
          stopping={state.stopping}
          paused={state.pausedAt !== null}
          failedNote={state.failedNote}
          logQuiet={state.logQuiet}
          announcement={state.announcement}
          streaming={streaming}
          onStop={actions.stopOperation}
          onPause={actions.pauseOperation}
          onResume={actions.resumeOperation}
          onSaveLog={actions.saveLog}
        />
      </main>
      {state.aboutOpen && (
        <AboutDialog info={state.aboutInfo} onLoad={actions.loadAboutInfo} onClose={actions.closeAbout} />
      )}
      <Footer inert={aboutShown} />
    </div>
  );
}
