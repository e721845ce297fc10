// The application's own confirmation: a modal dialog in the theme with Japanese buttons.
// Focus starts on the safe choice and stays inside; Escape declines.
import { useEffect, useRef, type KeyboardEvent } from 'react';

export interface ConfirmDialogProps {
  question: string;
  confirmLabel: string;
  cancelLabel?: string;
  danger?: boolean;
  onAnswer: (confirmed: boolean) => void;
}

export function ConfirmDialog({ question, confirmLabel, cancelLabel = 'キャンセル', danger = false, onAnswer }: ConfirmDialogProps) {
  const dialog = useRef<HTMLDivElement>(null);
  const safe = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    safe.current?.focus();
    return () => before?.focus?.();
  }, []);

  const onKeyDown = (event: KeyboardEvent) => {
    event.stopPropagation();
    if (event.key === 'Escape') {
      event.preventDefault();
      onAnswer(false);
      return;
    }
    if (event.key !== 'Tab') return;
    const buttons = Array.from(dialog.current?.querySelectorAll('button') ?? []);
    if (buttons.length === 0) return;
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const next = event.shiftKey ? (at <= 0 ? buttons.length - 1 : at - 1) : (at + 1) % buttons.length;
    event.preventDefault();
    buttons[next]!.focus();
  };

  return (
    <div className="dialog-backdrop">
      <div ref={dialog} className="dialog" role="alertdialog" aria-modal="true" aria-labelledby="dialog-question"
        onKeyDown={onKeyDown}>
        <p id="dialog-question" className="dialog-question">{question}</p>
        <div className="dialog-buttons">
          <button ref={safe} type="button" className="dialog-cancel" onClick={() => onAnswer(false)}>{cancelLabel}</button>
          <button type="button" className={danger ? 'danger dialog-confirm' : 'primary dialog-confirm'}
            onClick={() => onAnswer(true)}>
            {confirmLabel}
          </button>
        </div>
      </div>
    </div>
  );
}
