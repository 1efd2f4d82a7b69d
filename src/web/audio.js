// The PC's time on the page's clock, and its speaker through Web Audio: the
// timer's square wave for a tone, the speaker line moved by hand for a click,
// each at the moment of the PC's clock it happened. Browsers let a page sound
// only after a key or a click, so the speaker is silent until the first one.
"use strict";

const Clock = (() => {
  // The PC's clock ran from anchorPc while the page's ran from anchorReal;
  // waiting for a key is no PC time, so each wait moves the anchor.
  let anchorPc = 0, anchorReal = performance.now();

  function anchor(pcUs) {
    anchorPc = pcUs;
    anchorReal = performance.now();
  }

  // The page's time (ms) at which the PC's clock reads pcUs.
  function realTimeOf(pcUs) {
    return anchorReal + (pcUs - anchorPc) / 1000;
  }

  // The PC's delay loops have run to pcUs: waits until the page's clock is
  // there too. Shorter waits are left to add up, since a timer cannot wait
  // less than a few milliseconds.
  function sleep(pcUs) {
    const ahead = realTimeOf(pcUs) - performance.now();
    if (ahead < 4) return Promise.resolve();
    return new Promise(resolve => setTimeout(resolve, ahead));
  }

  return { anchor, realTimeOf, sleep };
})();

const Speaker = (() => {
  const TONE_ON = 0, TONE_OFF = 1, PULSE = 2;
  const VOLUME = 0.08;
  // Sounds are set a little ahead, so that none is scheduled in the past.
  const AHEAD_S = 0.03;
  // Pulses closer than this belong to one click; a pulse alone lasts this long.
  const CLICK_GAP_US = 20000, PULSE_US = 960;

  let ctx = null, line = null, tone = null, lastPulseUs = -Infinity;

  // The first key or click: the page may sound from now on.
  function allow() {
    if (ctx) {
      if (ctx.state === "suspended") ctx.resume();
      return;
    }
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    ctx = new Context();
    // The speaker line itself, raised and dropped by the pulses.
    const gain = ctx.createGain();
    gain.gain.value = VOLUME;
    gain.connect(ctx.destination);
    line = ctx.createConstantSource();
    line.offset.value = 0;
    line.connect(gain);
    line.start();
  }

  function audioTimeOf(pcUs) {
    const t = ctx.currentTime + (Clock.realTimeOf(pcUs) - performance.now()) / 1000 + AHEAD_S;
    return Math.max(ctx.currentTime, t);
  }

  // A speaker event as the module reports it (pc::SpeakerEvent).
  function event(kind, frequency, atUs) {
    if (!ctx) return;
    const t = audioTimeOf(atUs);
    if (kind === TONE_ON) {
      if (tone) tone.stop(t);
      const osc = ctx.createOscillator();
      osc.type = "square";
      osc.frequency.setValueAtTime(frequency, t);
      const gain = ctx.createGain();
      gain.gain.value = VOLUME;
      osc.connect(gain).connect(ctx.destination);
      osc.start(t);
      tone = osc;
    } else if (kind === TONE_OFF) {
      if (tone) tone.stop(t);
      tone = null;
    } else if (kind === PULSE) {
      // The line falls half way to the next pulse of the same click.
      const gap = atUs - lastPulseUs;
      const high = gap > 0 && gap <= CLICK_GAP_US ? gap / 2 : PULSE_US;
      line.offset.setValueAtTime(1, t);
      line.offset.setValueAtTime(0, t + high / 1e6);
      lastPulseUs = atUs;
    }
  }

  return { allow, event };
})();
