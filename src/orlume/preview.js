// Added by `orlume serve` to every page it serves, never written to disk:
// reloads the page after each good build, and shows what a failed build
// reported, and the links of the notes that lead nowhere, in a banner.
(() => {
  'use strict';
  let shown = null; // the build the page shows
  const events = new EventSource('/.orlume/events');
  events.addEventListener('state', (message) => {
    const state = JSON.parse(message.data);
    if (shown !== null && state.build !== shown && state.ok) {
      location.reload();
      return;
    }
    shown = state.build;
    show(state);
  });

  function element(name, text) {
    const made = document.createElement(name);
    if (text !== undefined) {
      made.textContent = text; // never markup: note names are the author's
    }
    return made;
  }

  function show(state) {
    let banner = document.getElementById('orlume-preview');
    if (state.ok && state.missing.length === 0) {
      if (banner) {
        banner.remove();
      }
      return;
    }
    if (!banner) {
      banner = element('div');
      banner.id = 'orlume-preview';
      banner.setAttribute('role', 'alert');
      banner.style.cssText =
        'position:sticky;top:0;z-index:1000;margin:0;padding:0.75rem 1rem;' +
        'background:#3b0d0d;color:#ffe9e9;border-bottom:0.25rem solid #f28322;' +
        'font:0.9rem/1.4 system-ui,sans-serif;max-height:50vh;overflow:auto';
      document.body.prepend(banner);
    }
    banner.replaceChildren();
    if (!state.ok) {
      banner.append(element('strong', 'La dernière construction a échoué :'));
      const report = element('pre', state.report);
      report.style.cssText =
        'margin:0.5rem 0;padding:0;border:0;background:none;color:inherit;' +
        'white-space:pre-wrap;font:inherit';
      banner.append(report);
    }
    if (state.missing.length > 0) {
      const details = element('details');
      const count = state.missing.length;
      details.append(element('summary',
        count + (count === 1 ? ' lien ne mène nulle part' : ' liens ne mènent nulle part')));
      const list = element('ul');
      for (const line of state.missing) {
        list.append(element('li', line));
      }
      details.append(list);
      banner.append(details);
    }
  }
})();
