// The window of -nogui: no menu, toolbar or status bar, only the game view.
// Tab holds fast forward, Escape exits, other keys go to the input plug-in
// while a ROM runs, and moves of the window go to the graphics plug-in.
#pragma once
#include <QWidget>

class Desktop;
class GameView;

class BareWindow : public QWidget {
 public:
  explicit BareWindow(Desktop& desktop);
  GameView* game_view() const { return view_; }
  void apply_full_screen(bool on);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool focusNextPrevChild(bool) override { return false; }  // Tab is fast forward

 private:
  Desktop& desktop_;
  GameView* view_;
};
