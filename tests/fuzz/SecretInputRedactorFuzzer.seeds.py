# Pins as pages and browsers write them, so the run starts inside real markup.
import os, sys
seeds = [
    '<input id="pw" type="password" value="hunter2">',
    "<INPUT TYPE='PASSWORD' VALUE='hunter2'><input type=text value=kept>",
    '<iframe srcdoc="&lt;input type=&quot;password&quot; value=&quot;S9&quot;&gt;"></iframe>',
    '<iframe srcdoc="<iframe srcdoc=&quot;&amp;lt;input type=&amp;quot;password&amp;quot; value=1&amp;gt;&quot;>"></iframe>',
    "<script>if (a<b) f('<input type=password value=x>')</script><!-- <input autocomplete=cc-csc value=1> -->",
    '<input type="text" type="password" value="a" value=\'b\'><input value="c" ty',
    '<form><table><tr><td><input autocomplete="section-a current-password" value=x></table></form>',
    "<INPUT VALUE='<?xml's=",
    '<svg><foreignObject><input type=&#x70;assword value=1></foreignObject></svg><textarea><input></textarea>',
]
for i, seed in enumerate(seeds):
    with open(os.path.join(sys.argv[1], "seed-%d" % i), "w") as f:
        f.write(seed)
