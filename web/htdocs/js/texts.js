// The page's texts from "/loadLanguage": every element marked data-token
// takes its value as text; t() gives a text for messages made in scripts.
import { request } from './request.js';

const words = new Map();

export function t(token, fallback = token) {
  return words.has(token) ? words.get(token) : fallback;
}

export function applyTexts(root = document) {
  for (const element of root.querySelectorAll('[data-token]')) {
    const token = element.getAttribute('data-token');
    if (words.has(token)) element.textContent = words.get(token);
  }
}

export async function loadTexts() {
  try {
    const reply = await request('/loadLanguage');
    for (const entry of reply.all('words'))
      words.set(reply.value('token', entry), reply.value('value', entry));
  } catch (error) {
    // The English written into the page stays.
  }
  applyTexts();
}
