{"template": 1, "root": {
  "name": "View", "rect": true, "sizeDelta": [400, 300],
  "components": [
    {"type": "CanvasGroup", "fields": {"alpha": 1}},
    {"type": "CanvasGroup", "fields": {"alpha": 0.5}}],
  "children": [
    {"name": "Bg", "id": "bg", "rect": true, "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0],
     "components": [{"type": "Image", "fields": {"color": [1, 0, 0, 1], "raycastTarget": false}}]},
    {"name": "Title", "id": "title", "rect": true, "anchoredPosition": [0, 120], "tag": "Label",
     "components": [{"type": "Text", "fields": {"text": "Hello"}}]},
    {"name": "Ok", "id": "ok", "rect": true, "active": false, "position": [1, 2, 3], "euler": [0, 0, 90],
     "components": [{"type": "Button"}]}
  ]}}