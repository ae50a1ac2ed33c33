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

  // Divides the systems from one layout of the first sheet: a later sheet's box is measured once
  // and each system keeps its offset from the first system of its sheet. Laying the document out
  // again after every moved sheet would cost one full layout per sheet.
  function predictSheets(first, box, model) {
    var children = Array.prototype.slice.call(box.children);
    if (children.length < 2) return;
    var limit = box.getBoundingClientRect().bottom;
    var rects = children.map(function (c) { return c.getBoundingClientRect(); });
    var start = -1;
    for (var k = 1; k < children.length; k++) {
      if (rects[k].bottom - limit > 0.5) { start = k; break; }
    }
    if (start < 0 || rects[0].bottom - limit > 0.5) return;
    var probe = newSheetAfter(first, model);
    var laterHeight = boxOf(probe).getBoundingClientRect().height;
    probe.remove();
    var starts = [];
    while (start > 0 && starts.length < 400) {
      starts.push(start);
      var origin = rects[start].top - (parseFloat(getComputedStyle(children[start]).marginTop) || 0);
      var next = -1;
      for (var j = start; j < children.length; j++) {
        if (rects[j].bottom - origin - laterHeight > 0.5) { next = j; break; }
      }
      // A first system that does not fit an empty sheet keeps everything after it.
      start = next > start ? next : -1;
    }
    var sheet = first;
    for (var s = 0; s < starts.length; s++) {
      sheet = newSheetAfter(sheet, model);
      var end = s + 1 < starts.length ? starts[s + 1] : children.length;
      var target = boxOf(sheet);
      for (var c = starts[s]; c < end; c++) target.appendChild(children[c]);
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

    // Everything goes back to the first sheet, so a re-division starts from the renderer's order.
    if (firstBox) {
      for (var i = 1; i < sheets.length; i++) {
        var systems = sheets[i].querySelectorAll('.system');
        for (var j = 0; j < systems.length; j++) firstBox.appendChild(systems[j]);
        sheets[i].remove();
      }
    }

    var tpl = document.getElementById('sheet-tpl');
    var model = tpl && tpl.content ? tpl.content.querySelector('.page') : null;
    if (firstBox && model && boxOf(model)) {
      predictSheets(first, firstBox, model);
      splitSheets(first, model);
    }

    var all = document.querySelectorAll('.page');
    var count = all.length;
    for (var p = 0; p < count; p++) {
      all[p].setAttribute('data-page', String(p));
      var num = all[p].querySelector('.num');
      if (num) num.textContent = count > 1 ? (p + 1) + ' / ' + count : '';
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
    }
  });

  window.reveal = function (measure) {
    var hit = attributeMatch('.beathit', 'data-measure', measure);
    var target = hit ? hit.closest('.system') : attributeMatch('[data-anchor]', 'data-anchor', measure);
    if (target) target.scrollIntoView({ block: 'center', behavior: 'smooth' });
  };

  window.setLit = function (measure, beat) {
    var lit = document.querySelectorAll('.beat.lit');
    for (var i = 0; i < lit.length; i++) lit[i].classList.remove('lit');
    var hits = document.querySelectorAll('.beathit');
    var key = String(beat);
    for (var j = 0; j < hits.length; j++) {
      if (hits[j].getAttribute('data-measure') === measure && hits[j].getAttribute('data-beat') === key) {
        var group = hits[j].closest('.beat');
        if (group) group.classList.add('lit');
        // Follow the row, not the sheet: a sheet is taller than the editor pane.
        var row = hits[j].closest('.system');
        if (row) row.scrollIntoView({ block: 'nearest', behavior: 'smooth' });
        return;
      }
    }
  };
})();
