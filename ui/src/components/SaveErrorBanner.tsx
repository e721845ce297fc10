// The row above the tab bar that tells the learner a grade or a setting was not saved.
export function SaveErrorBanner({ message, onClose }: { message: string; onClose: () => void }) {
  return (
    <div className="save-error" role="alert">
      <span className="message">{message}</span>
      <button type="button" onClick={onClose}>閉じる</button>
    </div>
  );
}
