(function () {
  'use strict';

  // Posts one message to the application; a page shown without the "chart" handler (the PDF
  // printer) drops it silently.
  function send(m) {
    try {
      var w = window.webkit;
      var h = w && w.messageHandlers && w.messageHandlers.chart;
      if (h && typeof h.postMessage === 'function') h.postMessage(m);
    } catch (e) {
      // A broken link never disturbs the page.
    }
  }

  function elementOf(node) {
    if (!node) return null;
    return node.nodeType === 1 ? node : node.parentElement;
  }

  function textField(node) {
    var el = elementOf(node);
    return el ? el.closest('[contenteditable]') : null;
  }

  function attributeMatch(selector, name, value) {
    var all = document.querySelectorAll(selector);
    for (var i = 0; i < all.length; i++) {
      if (all[i].getAttribute(name) === value) return all[i];
    }
    return null;
  }

  function boxOf(sheet) {
    return sheet.querySelector('.systems');
  }

  function newSheetAfter(sheet, model) {
    var clone = document.importNode(model, true);
    sheet.after(clone);
    return clone;
  }

  function crossing(box) {
    var limit = box.getBoundingClientRect().bottom;
    var children = box.children;
    for (var k = 0; k < children.length; k++) {
      if (children[k].getBoundingClientRect().bottom - limit > 0.5) return k;
    }
    return -1;
  }

  // Where each sheet after the first begins, from the heights the systems have now: a system is
  // as tall on any sheet, so the division is worked out without moving anything.
  function plan(sheets, systems, model) {
    var firstBox = boxOf(sheets[0]);
    var limit = firstBox.getBoundingClientRect().height;
    var gap = parseFloat(getComputedStyle(firstBox).rowGap) || 0;
    var laterHeight = null;
    var heights = systems.map(function (c) {
      var h = c.getBoundingClientRect().height;
      if (!waiting.has(c) && !c.classList.contains('memo')) learnt.set(rowsOf(c), h);
      return h + (parseFloat(getComputedStyle(c).marginTop) || 0);
    });
    var starts = [];
    var used = heights.length ? heights[0] : 0;
    // A first system that does not fit an empty sheet keeps everything after it.
    if (used - limit > 0.5) return starts;
    for (var k = 1; k < systems.length; k++) {
      if (used + gap + heights[k] - limit <= 0.5) {
        used += gap + heights[k];
        continue;
      }
      if (starts.length >= 400) break;
      if (laterHeight === null) laterHeight = laterBoxHeight(sheets, model);
      starts.push(k);
      limit = laterHeight;
      used = heights[k];
      if (used - limit > 0.5) break;
    }
    return starts;
  }

  function laterBoxHeight(sheets, model) {
    if (sheets.length > 1 && boxOf(sheets[1])) return boxOf(sheets[1]).getBoundingClientRect().height;
    var probe = newSheetAfter(sheets[0], model);
    var height = boxOf(probe).getBoundingClientRect().height;
    probe.remove();
    return height;
  }

  // Puts the systems on the planned sheets, moving only those whose sheet changes: a moved
  // system is laid out anew, so a division that stays costs nothing.
  function place(sheets, systems, starts, model) {
    var bounds = [0].concat(starts, [systems.length]);
    var target = new Map();
    for (var s = 0; s + 1 < bounds.length; s++) {
      for (var k = bounds[s]; k < bounds[s + 1]; k++) target.set(systems[k], s);
    }
    var sheet = sheets[0];
    for (s = 0; s + 1 < bounds.length; s++) {
      if (s > 0) {
        var following = sheet.nextElementSibling;
        sheet = following && following.classList.contains('page') && boxOf(following) ? following : newSheetAfter(sheet, model);
      }
      var box = boxOf(sheet);
      var later = [];
      for (var c = box.firstElementChild; c; c = c.nextElementSibling) {
        if (target.get(c) !== s) later.push(c);
      }
      if (later.length) {
        var next = sheet.nextElementSibling;
        var nextBox = next && next.classList.contains('page') ? boxOf(next) : null;
        if (!nextBox) nextBox = boxOf(newSheetAfter(sheet, model));
        for (var m = later.length - 1; m >= 0; m--) nextBox.insertBefore(later[m], nextBox.firstChild);
      }
      for (k = bounds[s]; k < bounds[s + 1]; k++) {
        if (systems[k].parentNode !== box) box.appendChild(systems[k]);
      }
    }
    // Sheets past the last planned one are empty now.
    for (var rest = sheet.nextElementSibling; rest && rest.classList.contains('page');) {
      var after = rest.nextElementSibling;
      rest.remove();
      rest = after;
    }
  }

  // Whether the first system of the next sheet would fit below the last one of this box.
  function fitsBelow(box, next) {
    var last = box.lastElementChild;
    if (!last || !next) return false;
    var gap = parseFloat(getComputedStyle(box).rowGap) || 0;
    var margin = parseFloat(getComputedStyle(next).marginTop) || 0;
    var bottom = last.getBoundingClientRect().bottom + gap + margin + next.getBoundingClientRect().height;
    return bottom - box.getBoundingClientRect().bottom <= 0.5;
  }

  // Measures every sheet in order: the first system that crosses its box bottom, and all after
  // it, go to the next sheet; a system of the next sheet that fits comes back. With a good
  // prediction neither happens and this costs one layout.
  function splitSheets(first, model) {
    var sheet = first;
    var added = document.querySelectorAll('.page').length - 1;
    while (sheet) {
      var box = boxOf(sheet);
      if (!box) break;
      var k = crossing(box);
      // A first system that does not fit an empty sheet stays, or it would move forever.
      if (k === 0) break;
      var next = sheet.nextElementSibling;
      var nextBox = next && next.classList.contains('page') ? boxOf(next) : null;
      if (k > 0) {
        if (!nextBox) {
          if (added >= 400) break;
          next = newSheetAfter(sheet, model);
          nextBox = boxOf(next);
          added++;
        }
        var moving = Array.prototype.slice.call(box.children, k);
        for (var m = moving.length - 1; m >= 0; m--) nextBox.insertBefore(moving[m], nextBox.firstChild);
      } else if (nextBox && fitsBelow(box, nextBox.firstElementChild)) {
        box.appendChild(nextBox.firstElementChild);
        if (!nextBox.firstElementChild) {
          next.remove();
          added--;
        }
        continue;
      }
      sheet = sheet.nextElementSibling;
      if (sheet && !sheet.classList.contains('page')) break;
    }
  }

  // A system sent while far from the shown part of the page waits as an empty system as tall as
  // a laid-out one with the same rows, and is built when it comes near: building and laying out
  // every system after a change of structure would cost far more than what the user sees.
  var learnt = new Map(); // rows of a system -> its height
  var waiting = new Map(); // stand-in -> [markup, height]
  var nearing = typeof IntersectionObserver === 'function'
    ? new IntersectionObserver(function (entries) {
      var near = entries.filter(function (e) { return e.isIntersecting; }).map(function (e) { return e.target; });
      if (near.length && build(near)) paginate();
    }, { rootMargin: '50% 0px' })
    : null;

  function rowsKey(rows) {
    return rows.map(function (r) { return r.join(' '); }).join(';');
  }

  // The rows of a laid-out system, each with the lines of its notes; kept until it is changed.
  var rowsKnown = new WeakMap();
  function rowsOf(system) {
    var known = rowsKnown.get(system);
    if (known !== undefined) return known;
    var rows = [];
    for (var row = system.firstElementChild; row; row = row.nextElementSibling) {
      var lines = 0;
      if (row.classList.contains('notes')) {
        var notes = row.querySelectorAll('.note');
        for (var i = 0; i < notes.length; i++) lines = Math.max(lines, notes[i].textContent.split('\n').length);
      }
      rows.push([row.className, lines]);
    }
    known = rowsKey(rows);
    rowsKnown.set(system, known);
    return known;
  }

  // The same from a system's markup: its rows are the divisions inside it.
  function rowsOfMarkup(markup) {
    var rows = [];
    var found;
    var divs = /<div class="([^"]*)"/g;
    divs.lastIndex = markup.indexOf('>');
    while ((found = divs.exec(markup)) !== null) rows.push([found[1], 0]);
    var notes = /<span class="note"[^>]*>([^<]*)<\/span>/g;
    var lines = 0;
    while ((found = notes.exec(markup)) !== null) lines = Math.max(lines, found[1].split('\n').length);
    rows.forEach(function (r) { if (/^notes\b/.test(r[0])) r[1] = lines; });
    return rowsKey(rows);
  }

  // Whether the page is shown at all: a page without a view builds everything at once.
  function shown() {
    return document.visibilityState === 'visible' && window.innerHeight > 0 && nearing !== null;
  }

  // A stand-in for the system of this markup, or null when no system with its rows was laid out.
  function standIn(markup) {
    var height = learnt.get(rowsOfMarkup(markup));
    if (height === undefined) return null;
    var stand = document.createElement('div');
    stand.className = 'system';
    stand.style.height = height + 'px';
    waiting.set(stand, [markup, height]);
    nearing.observe(stand);
    return stand;
  }

  function forget(system) {
    if (!waiting.has(system)) return;
    nearing.unobserve(system);
    waiting.delete(system);
  }

  // Builds the systems of the given stand-ins; true when one is not as tall as its stand-in.
  function build(stands) {
    var built = [];
    stands.forEach(function (stand) {
      var entry = waiting.get(stand);
      if (!entry) return;
      forget(stand);
      var system = fragment(entry[0]).firstElementChild;
      if (!system) return;
      stand.replaceWith(system);
      built.push([system, entry[1]]);
    });
    return built.some(function (b) { return Math.abs(b[0].getBoundingClientRect().height - b[1]) > 0.5; });
  }

  // The stand-ins in the shown part of the page or a quarter screen around it.
  function nearView() {
    var reach = window.innerHeight;
    var near = [];
    waiting.forEach(function (entry, stand) {
      var box = stand.getBoundingClientRect();
      if (box.bottom >= -reach / 4 && box.top <= 1.25 * reach) near.push(stand);
    });
    return near;
  }

  // Builds the stand-ins holding the given measure, so that it can be found on the page.
  function buildMeasure(measure) {
    if (!waiting.size) return;
    var key = 'data-measure="' + measure + '"';
    var holding = [];
    waiting.forEach(function (entry, stand) { if (entry[0].indexOf(key) >= 0) holding.push(stand); });
    if (holding.length && build(holding)) paginate();
  }

  // A title too long for one line at the full size is set smaller, so two lines fit the header.
  function fitTitle() {
    var title = document.querySelector('.header .title');
    if (!title) return;
    title.classList.remove('long');
    var line = parseFloat(getComputedStyle(title).lineHeight) || 0;
    if (line > 0 && title.scrollHeight > line * 1.5) title.classList.add('long');
  }

  function paginate() {
    fitTitle();
    var sheets = Array.prototype.slice.call(document.querySelectorAll('.page'));
    if (sheets.length === 0) return 0;
    var first = sheets[0];
    var firstBox = boxOf(first);
    var tpl = document.getElementById('sheet-tpl');
    var model = tpl && tpl.content ? tpl.content.querySelector('.page') : null;

    if (firstBox && model && boxOf(model)) {
      var systems = [];
      sheets.forEach(function (sheet) {
        var box = boxOf(sheet);
        if (box) systems.push.apply(systems, Array.prototype.slice.call(box.children));
      });
      place(sheets, systems, plan(sheets, systems, model), model);
      // The plan is checked against the real layout, sheet by sheet.
      splitSheets(first, model);
    } else if (firstBox) {
      // Without a template everything goes back to the first sheet.
      for (var i = 1; i < sheets.length; i++) {
        var moved = sheets[i].querySelectorAll('.system');
        for (var j = 0; j < moved.length; j++) firstBox.appendChild(moved[j]);
        sheets[i].remove();
      }
    }

    var all = document.querySelectorAll('.page');
    var count = all.length;
    for (var p = 0; p < count; p++) {
      if (all[p].getAttribute('data-page') !== String(p)) all[p].setAttribute('data-page', String(p));
      var num = all[p].querySelector('.num');
      var label = count > 1 ? (p + 1) + ' / ' + count : '';
      if (num && num.textContent !== label) num.textContent = label;
    }
    return count;
  }

  window.paginate = paginate;
  paginate();
  // The embedded fonts arrive after the first layout and change the heights.
  if (document.fonts && document.fonts.ready) {
    document.fonts.ready.then(function () { paginate(); });
  }

  document.addEventListener('click', function (e) {
    var el = elementOf(e.target);
    if (!el) return;
    var hit = el.closest('.editmark');
    if (hit) {
      send({ action: 'revert', kind: hit.getAttribute('data-kind'), measure: hit.getAttribute('data-measure') });
      return;
    }
    hit = el.closest('.beathit');
    if (hit) {
      send({ action: 'seek', measure: hit.getAttribute('data-measure'), beat: Number(hit.getAttribute('data-beat')) });
      return;
    }
    hit = el.closest('.brk');
    if (hit) send({ action: 'break', measure: hit.getAttribute('data-measure') });
  });

  document.addEventListener('focusin', function (e) {
    if (textField(e.target)) send({ action: 'typing', on: true });
  });

  // Typing may add lines to a row: its system's rows are read again.
  document.addEventListener('input', function (e) {
    var el = elementOf(e.target);
    var system = el ? el.closest('.system') : null;
    if (system) rowsKnown.delete(system);
  });

  document.addEventListener('focusout', function (e) {
    var field = textField(e.target);
    if (!field) return;
    send({ action: 'typing', on: false });
    var beatText = field.getAttribute('data-beat');
    var beat = beatText === null ? 0 : Number(beatText);
    send({
      action: 'edit',
      kind: field.getAttribute('data-kind'),
      measure: field.getAttribute('data-measure') || '',
      beat: isFinite(beat) ? beat : 0,
      id: field.getAttribute('data-id') || '',
      text: (field.innerText || '').trim()
    });
    // A longer text may have made its row taller.
    paginate();
  });

  document.addEventListener('keydown', function (e) {
    var field = textField(e.target);
    if (e.key === 'Enter' && field && !e.isComposing) {
      var el = elementOf(e.target);
      // The notes block and note cells hold several lines.
      if (el.closest('.pencil') || el.closest('.note')) return;
      e.preventDefault();
      (document.activeElement && field.contains(document.activeElement) ? document.activeElement : field).blur();
      return;
    }
    if (e.key === 'Escape') {
      var active = document.activeElement;
      if (active && active !== document.body && typeof active.blur === 'function') active.blur();
      return;
    }
    if ((e.metaKey || e.ctrlKey) && !field && (e.key === 'c' || e.key === 'v')) {
      e.preventDefault();
      send({ action: e.key === 'c' ? 'copy' : 'paste' });
      return;
    }
    // Right after a field is left (Escape, Enter) the view may still take Ctrl+Z for that field;
    // outside a field it is the editor's Undo, sent after the field's edit so it undoes that.
    if ((e.metaKey || e.ctrlKey) && !e.shiftKey && !e.altKey && !field && e.key === 'z') {
      e.preventDefault();
      send({ action: 'undo' });
    }
  });

  window.reveal = function (measure) {
    buildMeasure(measure);
    var hit = attributeMatch('.beathit', 'data-measure', measure);
    var target = hit ? hit.closest('.system') : attributeMatch('[data-anchor]', 'data-anchor', measure);
    if (target) target.scrollIntoView({ block: 'center', behavior: 'smooth' });
  };

  var litMeasure = null;
  var litBeat = null;

  // Marks the sounding beat; returns its hit area, or null.
  function light(measure, beat) {
    buildMeasure(measure);
    var lit = document.querySelectorAll('.beat.lit');
    for (var i = 0; i < lit.length; i++) lit[i].classList.remove('lit');
    var hits = document.querySelectorAll('.beathit');
    var key = String(beat);
    for (var j = 0; j < hits.length; j++) {
      if (hits[j].getAttribute('data-measure') === measure && hits[j].getAttribute('data-beat') === key) {
        var group = hits[j].closest('.beat');
        if (group) group.classList.add('lit');
        return hits[j];
      }
    }
    return null;
  }

  window.setLit = function (measure, beat) {
    litMeasure = measure;
    litBeat = beat;
    var hit = light(measure, beat);
    // Follow the row, not the sheet: a sheet is taller than the editor pane.
    var row = hit ? hit.closest('.system') : null;
    if (row) row.scrollIntoView({ block: 'nearest', behavior: 'smooth' });
  };

  function fragment(html) {
    var t = document.createElement('template');
    t.innerHTML = html;
    return t.content;
  }

  // Makes `from` equal to `to`, changing only what differs. The text field being typed in keeps
  // its text: it commits when it loses the focus, and the next update brings what was stored.
  function morph(from, to, typing) {
    if (from.nodeType !== to.nodeType || from.nodeName !== to.nodeName) {
      from.replaceWith(to);
      return;
    }
    if (from.nodeType !== 1) {
      if (from.nodeValue !== to.nodeValue) from.nodeValue = to.nodeValue;
      return;
    }
    var i;
    var wanted = to.attributes;
    for (i = 0; i < wanted.length; i++) {
      if (from.getAttribute(wanted[i].name) !== wanted[i].value) from.setAttribute(wanted[i].name, wanted[i].value);
    }
    var had = from.attributes;
    for (i = had.length - 1; i >= 0; i--) {
      if (!to.hasAttribute(had[i].name)) from.removeAttribute(had[i].name);
    }
    if (from === typing) return;
    var a = from.firstChild;
    var b = to.firstChild;
    while (b) {
      var nextB = b.nextSibling;
      if (a) {
        var nextA = a.nextSibling;
        morph(a, b, typing);
        a = nextA;
      } else {
        from.appendChild(b);
      }
      b = nextB;
    }
    while (a) {
      var gone = a;
      a = a.nextSibling;
      from.removeChild(gone);
    }
  }

  function chartSystems() {
    return Array.prototype.slice.call(document.querySelectorAll('.page .systems > .system:not(.memo)'));
  }

  // Brings the page to the chart the application now shows, without a reload: the header, the
  // title of later sheets, the memo and the systems given as [index, markup] (the chart has
  // `count` systems; those past it go). Then the sheets are divided again.
  window.patchChart = function (update) {
    var active = document.hasFocus() ? document.activeElement : null;
    var typing = active && active !== document.body ? textField(active) : null;
    var first = document.querySelector('.page');
    if (!first) return 0;
    var header = first.querySelector('.header');
    if (header && typeof update.header === 'string') {
      var freshHeader = fragment(update.header).firstElementChild;
      if (freshHeader) morph(header, freshHeader, typing);
    }
    if (typeof update.title === 'string') {
      var tpl = document.getElementById('sheet-tpl');
      var runners = Array.prototype.slice.call(document.querySelectorAll('.running'));
      if (tpl && tpl.content) runners = runners.concat(Array.prototype.slice.call(tpl.content.querySelectorAll('.running')));
      runners.forEach(function (r) { if (r.textContent !== update.title) r.textContent = update.title; });
    }
    var memo = document.querySelector('.page .systems > .memo');
    if (typeof update.memo === 'string') {
      var freshMemo = fragment(update.memo).firstElementChild;
      if (memo && freshMemo) morph(memo, freshMemo, typing);
      else if (memo) memo.remove();
      else if (freshMemo) {
        var boxes = document.querySelectorAll('.page .systems');
        if (boxes.length) boxes[boxes.length - 1].appendChild(freshMemo);
      }
      memo = document.querySelector('.page .systems > .memo');
    }
    var live = chartSystems();
    var count = typeof update.count === 'number' ? update.count : live.length;
    var later = shown();
    (update.systems || []).forEach(function (entry) {
      var index = entry[0];
      var typedIn = typing && index < live.length && live[index].contains(typing);
      var fresh = later && !typedIn ? standIn(entry[1]) : null;
      if (!fresh) fresh = fragment(entry[1]).firstElementChild;
      if (!fresh) return;
      if (index < live.length) {
        // Only the system being typed in is changed node by node; swapping the others is cheaper.
        if (typedIn) {
          rowsKnown.delete(live[index]);
          morph(live[index], fresh, typing);
        }
        else {
          forget(live[index]);
          live[index].replaceWith(fresh);
        }
        live[index] = fresh.isConnected ? fresh : live[index];
        return;
      }
      var last = live.length ? live[live.length - 1] : null;
      if (last) last.after(fresh);
      else if (memo) memo.before(fresh);
      else first.querySelector('.systems').appendChild(fresh);
      live.push(fresh);
    });
    for (var k = live.length - 1; k >= count; k--) {
      forget(live[k]);
      live[k].remove();
    }
    var sheets = paginate();
    // What comes into view when the built systems change the division is built too.
    for (var round = 0; round < 4 && waiting.size; round++) {
      if (!build(nearView())) break;
      sheets = paginate();
    }
    if (litMeasure !== null) light(litMeasure, litBeat);
    return sheets;
  };
})();
