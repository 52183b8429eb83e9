"""The report side: notes, charts and step pages, made from the tracer's events
document and the program's output. Nothing here imports gdb."""
