// The circular gauges, and the row of the five machine gauges that the Boost tab and the
// desktop widget both show. Needs markup.js.
'use strict';

(function () {
  const { esc } = window.Markup;

  // A circular gauge with an optional picture, title and detail under it.
  function ring(o) {
    const size = o.big ? 64 : 46;
    const radius = o.big ? 28 : 19.5;
    const c = size / 2;
    const hasValue = typeof o.value === 'number' && isFinite(o.value);
    const frac = hasValue ? Math.min(1, Math.max(0.005, o.value / 100)) : 0;
    const centre = o.center != null && o.center !== '' ? o.center
      : hasValue ? Math.round(o.value) : '–';
    const arc = hasValue
      ? '<circle class="ring-arc' + (o.warn ? ' warn' : '') + '" cx="' + c + '" cy="' + c +
        '" r="' + radius + '" pathLength="100" stroke-dasharray="100 100" style="stroke-dashoffset:' +
        (100 - frac * 100).toFixed(2) + '" transform="rotate(-90 ' + c + ' ' + c + ')"/>'
      : '';
    return '<div class="gauge' + (o.big ? ' big' : '') + '" title="' + esc(o.tip || '') + '">' +
      '<div class="ring" style="width:' + size + 'px;height:' + size + 'px">' +
      '<svg width="' + size + '" height="' + size + '" viewBox="0 0 ' + size + ' ' + size + '" aria-hidden="true">' +
      '<circle class="ring-track" cx="' + c + '" cy="' + c + '" r="' + radius + '"/>' + arc + '</svg>' +
      '<span class="ring-text">' + esc(centre) + '</span></div>' +
      (o.pic ? '<img class="gauge-pic" src="img/' + o.pic + '.png" alt="">' : '') +
      (o.title ? '<div class="gauge-title">' + esc(o.title) + '</div>' : '') +
      (o.detail != null && o.detail !== '' ? '<div class="gauge-detail">' + esc(o.detail) + '</div>' : '') +
      '</div>';
  }

  // CPU, GPU, Memory, Disk and Temp from the boost section's "gauges"; the detail lines
  // only when asked for (the Boost tab shows them in Geek mode, the widget always).
  function machineGauges(g, withDetails) {
    const s = g && typeof g === 'object' ? g : {};
    const detail = (text) => (withDetails ? text : null);
    return ring({ value: s.cpu, title: 'CPU', tip: 'How busy the processor is', pic: 'GaugeCPU',
        detail: detail(s.cpuDetail) }) +
      ring({ value: s.gpu, title: 'GPU', tip: s.gpuHelp || 'Graphics card', pic: 'GaugeGPU',
        detail: detail(s.gpuDetail) }) +
      ring({ value: s.mem, warn: s.memWarn === true, title: 'Memory', tip: 'Memory (RAM) in use',
        pic: 'GaugeMemory', detail: detail(s.memDetail) }) +
      ring({ value: s.disk, title: 'Disk', tip: s.diskHelp, pic: 'GaugeDisk',
        detail: detail(s.diskDetail) }) +
      ring({ value: s.temp, center: s.tempCenter || '–', warn: s.tempWarn === true, title: 'Temp',
        tip: s.tempHelp, pic: 'GaugeTemp', detail: detail(s.tempDetail) });
  }

  window.Gauges = Object.freeze({ ring, machineGauges });
})();
