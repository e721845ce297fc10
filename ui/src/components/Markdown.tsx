// Dictionary text as formatted text: the bold-pair rule, then Markdown (GitHub-flavoured,
// single line breaks kept), then the sanitizer with its default policy, so that raw HTML
// in a text can never run, and its English runs marked as English in the Japanese page.
// Each distinct text is rendered once.
import type { CSSProperties } from 'react';
import DOMPurify from 'dompurify';
import { Marked } from 'marked';
import { markStrong, unmarkStrong } from '../rules/emphasis';
import { englishRuns, markEnglish } from '../rules/english';

const markdown = new Marked({ gfm: true, breaks: true });

// Recently rendered texts; the oldest goes first once the cache is full.
const CACHE_LIMIT = 1000;
const rendered = new Map<string, string>();

export function renderRichText(text: string): string {
  const cached = rendered.get(text);
  if (cached !== undefined) return cached;
  // Synchronous: no extension of this instance is asynchronous.
  const html = markdown.parse(markStrong(text)) as string;
  // Marked inside an inert template: nothing in it loads or runs.
  const holder = document.createElement('template');
  holder.innerHTML = DOMPurify.sanitize(unmarkStrong(html));
  markEnglish(holder.content);
  const marked = holder.innerHTML;
  if (rendered.size >= CACHE_LIMIT) rendered.delete(rendered.keys().next().value!);
  rendered.set(text, marked);
  return marked;
}

export function Markdown({ text, style, className }: { text: string; style?: CSSProperties; className?: string }) {
  return (
    <div className={className ? `rich-text ${className}` : 'rich-text'} style={style}
      dangerouslySetInnerHTML={{ __html: renderRichText(text) }} />
  );
}

// Plain text with its English runs marked, for texts that are not formatted.
export function MixedText({ text }: { text: string }) {
  return <>{englishRuns(text).map((run, i) => (run.english ? <span key={i} lang="en">{run.text}</span> : run.text))}</>;
}
